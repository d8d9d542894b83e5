/*
 * Closes the trigger session if one is open and logs that, then returns the online flag from a
 * status refresh without probe.
 */
#include "services/plc/plc_session.h"

#include "services/plc/plc_status.h"
#include "services/plc/trigger_session.h"
#include "services/settings/program_log.h"

namespace bryl {

Result<bool> close_plc_connection(PlcSessionState& state, const Emitter& emit) {
  if (trigger_session_is_open(state)) {
    close_trigger_session(state);
    write_log("PLC connection: closed");
  }
  return refresh_plc_status(state, emit, false);
}

}  // namespace bryl
