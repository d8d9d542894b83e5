// Closing the PLC's trigger connection and refreshing the PLC status without a probe.
#pragma once

#include "lib/emitter.h"
#include "lib/result.h"
#include "state/plc_session_state.h"

namespace bryl {

// Sets the online flag from what is known without talking to the PLC and announces a change.
Result<bool> refresh_plc_status_without_probe(PlcSessionState& state, const Emitter& emit);

// Releases an open trigger connection (and its serial port), then refreshes the status.
Status close_plc_connection(PlcSessionState& state, const Emitter& emit);

}  // namespace bryl
