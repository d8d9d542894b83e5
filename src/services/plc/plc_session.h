// Closing the whole PLC connection: the trigger session, whatever its openers, then the status.
#pragma once

#include "lib/emitter.h"
#include "lib/result.h"
#include "state/plc_session_state.h"

namespace bryl {

// The online flag after a status refresh without probe. A running monitor is left running.
Result<bool> close_plc_connection(PlcSessionState& state, const Emitter& emit);

}  // namespace bryl
