/*
 * Keeps at most one trigger session in state.trigger, and each function here holds its mutex for
 * its whole run. open_trigger_session joins a session on the same port and input by counting it,
 * or replaces a different one. read_trigger_bit polls the input with a capped time-out and reopens
 * the port after a failure. release_trigger_session and close_trigger_session end a session by
 * count or outright.
 */
#include "services/plc/trigger_session.h"

#include <algorithm>
#include <limits>

#include "lib/text.h"
#include "services/plc/plc_exchange.h"
#include "services/plc/plc_io_snapshot.h"
#include "services/plc/plc_points.h"

namespace bryl {

namespace {

Result<bool> read_trigger_input(platform::SerialPort& port, const TriggerSession& session,
                                const PlcConfig& config) {
  BRYL_TRY(bits, read_plc_points(port, config, {PlcPointKind::Input, session.trigger_bit, 1}));
  // A reply without the asked value counts as off.
  return !bits.empty() && bits[0];
}

}  // namespace

Status open_trigger_session(PlcSessionState& state, const PlcConfig& config) {
  BRYL_TRY(prepared, prepared_plc_config(config));
  if (!prepared.use_trigger_check) {
    return AppError::message(
        "PLC trigger check is not enabled. Open Settings -> PLC and enable it first.");
  }
  const std::string trigger = trim_unicode(prepared.trigger_input);
  BRYL_TRY(bit, parse_io_point(trigger));

  std::lock_guard lock(state.trigger->mutex);
  auto& slot = state.trigger->session;
  if (slot) {
    if (slot->port_name == prepared.port_name && slot->trigger == trigger) {
      // The count stops at its maximum rather than wrapping to zero.
      if (slot->ref_count < std::numeric_limits<std::uint64_t>::max()) ++slot->ref_count;
      return ok_status();
    }
    // A session for another port or input is closed before the new port opens, because the same
    // port cannot be open twice.
    slot.reset();
  }
  BRYL_TRY(port, open_held_serial_port(prepared, state.port_access()));
  wake_plc_line(*port, prepared);
  slot = TriggerSession{prepared.port_name, trigger, prepared, std::move(port), 1, bit};
  return ok_status();
}

Result<bool> read_trigger_bit(PlcSessionState& state) {
  std::lock_guard lock(state.trigger->mutex);
  auto& slot = state.trigger->session;
  if (!slot) return AppError::message("PLC trigger session is not open.");
  PlcConfig capped = slot->config;
  // A saved 1000 ms time-out becomes 400 ms, while 200 ms stays 200 ms.
  capped.timeout_ms = std::min(capped.timeout_ms, kTriggerReadTimeoutMs);
  auto value = read_trigger_input(*slot->port, *slot, capped);
  if (value.ok()) return value;
  // Ports are exclusive: the old one must be closed before the same port can open again.
  slot->port.reset();
  auto reopened = open_held_serial_port(slot->config, state.port_access());
  if (reopened.ok()) {
    wake_plc_line(**reopened, slot->config);
    slot->port = std::move(reopened).value();
  } else {
    slot.reset();
  }
  // The failed read is answered even when the reopen worked, so the monitor treats this poll as
  // failed.
  return value;
}

void release_trigger_session(PlcSessionState& state) {
  std::lock_guard lock(state.trigger->mutex);
  auto& slot = state.trigger->session;
  if (!slot) return;
  const std::uint64_t before = slot->ref_count;
  if (slot->ref_count > 0) --slot->ref_count;
  // A count of 0 or 1 before the call closes the session, as does a count already at 0.
  if (before <= 1) slot.reset();
}

void close_trigger_session(PlcSessionState& state) {
  std::lock_guard lock(state.trigger->mutex);
  state.trigger->session.reset();
}

bool trigger_session_is_open(PlcSessionState& state) {
  std::lock_guard lock(state.trigger->mutex);
  return state.trigger->session.has_value();
}

}  // namespace bryl
