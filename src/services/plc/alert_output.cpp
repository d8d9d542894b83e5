#include "services/plc/alert_output.h"

#include <algorithm>
#include <optional>

#include "lib/text.h"
#include "services/plc/plc_config_file.h"
#include "services/plc/plc_exchange.h"
#include "services/plc/plc_io_snapshot.h"
#include "services/plc/plc_point_write.h"
#include "services/plc/plc_points.h"
#include "services/plc/trigger_session.h"

namespace bryl {

namespace {

PlcConfig with_short_deadline(PlcConfig config) {
  config.timeout_ms = std::min(config.timeout_ms, kTriggerReadTimeoutMs);
  return config;
}

void remember(PlcSessionState& state, const PlcConfig& config, const std::string& point, bool on) {
  std::lock_guard lock(state.alert->mutex);
  if (on) {
    state.alert->config = config;
    state.alert->point = normalize_point_name(point);
  } else if (state.alert->point == normalize_point_name(point)) {
    state.alert->config.reset();
    state.alert->point.clear();
  }
}

// Through the session's port when one is open; none when there is no session.
std::optional<Status> write_through_session(PlcSessionState& state, const std::string& point,
                                            bool on, PlcConfig* used) {
  std::lock_guard lock(state.trigger->mutex);
  auto& slot = state.trigger->session;
  if (!slot) return std::nullopt;
  const PlcConfig config = with_short_deadline(slot->config);
  *used = slot->config;
  return write_plc_point(*slot->port, config, point, on);
}

}  // namespace

Status write_alert_output(PlcSessionState& state, const PlcConfig& config, const std::string& point,
                          bool on) {
  PlcConfig used = config;
  std::optional<Status> written = write_through_session(state, point, on, &used);
  if (!written) {
    BRYL_TRY(port, open_held_serial_port(config, state.port_access()));
    wake_plc_line(*port, config);
    written = write_plc_point(*port, config, point, on);
  }
  if (written->ok()) remember(state, used, point, on);
  return std::move(*written);
}

Status set_alert_output_from_saved_config(PlcSessionState& state, bool on) {
  BRYL_TRY(config, plc_config_for_this_pc());
  if (!config.use_alert_io) return ok_status();
  const std::string point = trim_unicode(config.alert_io);
  if (point.empty()) return AppError::message("PLC alert I/O is not configured (e.g. X4).");
  return write_alert_output(state, config, normalize_point_name(point), on);
}

Status set_alert_output_with_config(PlcSessionState& state, const PlcConfig& config, bool on) {
  BRYL_TRY(prepared, prepared_plc_config(config));
  if (!prepared.use_alert_io) {
    return AppError::message(
        "Enable PLC alert I/O (sound/motor) and select a point (e.g. X4) first.");
  }
  return write_alert_output(state, prepared, normalize_point_name(prepared.alert_io), on);
}

Status switch_off_latched_alert(PlcSessionState& state) {
  std::optional<PlcConfig> config;
  std::string point;
  {
    std::lock_guard lock(state.alert->mutex);
    config = state.alert->config;
    point = state.alert->point;
  }
  if (!config) return ok_status();
  PlcConfig unused;
  std::optional<Status> written = write_through_session(state, point, false, &unused);
  if (!written) {
    // One write and no handshake: the program is ending and must not wait long.
    const PlcConfig quick = with_short_deadline(*config);
    BRYL_TRY(port, open_held_serial_port(quick, state.port_access()));
    written = write_plc_point(*port, quick, point, false);
  }
  if (written->ok()) remember(state, *config, point, false);
  return std::move(*written);
}

}  // namespace bryl
