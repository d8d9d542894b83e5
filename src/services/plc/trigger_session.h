// The trigger session: one serial port kept open to the PLC with the trigger input it watches,
// joined by every opener asking for the same port and input and closed when the last leaves.
#pragma once

#include "lib/result.h"
#include "services/plc/plc_config_records.h"
#include "state/plc_session_state.h"

namespace bryl {

// A poll never waits longer than this for its reply, so the lock is never held for long.
inline constexpr std::uint64_t kTriggerReadTimeoutMs = 400;

Status open_trigger_session(PlcSessionState& state, const PlcConfig& config);
// The trigger input's state. After a failed exchange the port is reopened; when that fails
// too the session is emptied, so that the monitor's own reopen takes over once the adapter
// is back.
Result<bool> read_trigger_bit(PlcSessionState& state);
// One opener leaves; the last closes the port.
void release_trigger_session(PlcSessionState& state);
// Closes the port whatever the number of openers.
void close_trigger_session(PlcSessionState& state);
bool trigger_session_is_open(PlcSessionState& state);

}  // namespace bryl
