#include "services/plc/plc_session.h"

#include "lib/event_names.h"
#include "lib/text.h"
#include "platform/serial_probe.h"
#include "services/plc/plc_config_file.h"
#include "services/settings/program_log.h"

namespace bryl {

namespace {
void set_online(PlcSessionState& state, const Emitter& emit, bool online) {
  if (state.online->exchange(online) != online) emit(events::kPlcStatusChanged, online);
}
}  // namespace

Result<bool> refresh_plc_status_without_probe(PlcSessionState& state, const Emitter& emit) {
  const bool before = state.online->load();
  if (!plc_is_configured()) {
    set_online(state, emit, false);
    if (before) write_log("PLC status -> offline (not configured)");
    return false;
  }
  BRYL_TRY(config, plc_config_for_this_pc());
  const std::string port = trim_unicode(config.port_name);
  bool session_open = false;
  {
    std::lock_guard lock(state.trigger->mutex);
    session_open = state.trigger->connection != nullptr;
  }
  // An open session means the port is there; otherwise the port must open, with nothing sent.
  const bool online = session_open || platform::serial_port_opens(port);
  set_online(state, emit, online);
  if (!session_open && online != before) {
    write_log(std::string("PLC status -> ") + (online ? "online" : "offline") + " (" + port + ")");
  }
  return online;
}

Status close_plc_connection(PlcSessionState& state, const Emitter& emit) {
  {
    std::lock_guard lock(state.trigger->mutex);
    if (state.trigger->connection) {
      state.trigger->connection.reset();
      write_log("PLC connection: closed");
    }
  }
  auto refreshed = refresh_plc_status_without_probe(state, emit);
  if (!refreshed.ok()) return std::move(refreshed).error();
  return ok_status();
}

}  // namespace bryl
