#include "services/plc_session.h"

#include "services/program_log.h"

namespace bryl {

Result<bool> refresh_plc_status_without_probe(PlcSessionState& state, const Emitter& emit) {
  bool open = false;
  {
    std::lock_guard lock(state.trigger->mutex);
    open = state.trigger->connection != nullptr;
  }
  // Without saved PLC settings the PLC only counts as online while a session is open.
  const bool was = state.online->exchange(open);
  if (was != open) emit("plc-status-changed", open);
  return open;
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
