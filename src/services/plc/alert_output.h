// The alert output: one PLC point (a buzzer, a motor stop) switched ON or OFF through the open
// trigger session, or through a port opened for the one write. A point the program switched on
// is remembered until it is switched off, so that the end of the program can switch it off.
#pragma once

#include <string>

#include "lib/result.h"
#include "services/plc/plc_config_records.h"
#include "state/plc_session_state.h"

namespace bryl {

// Silent when this PC's settings have the alert output disabled.
Status set_alert_output_from_saved_config(PlcSessionState& state, bool on);
Status set_alert_output_with_config(PlcSessionState& state, const PlcConfig& config, bool on);
Status write_alert_output(PlcSessionState& state, const PlcConfig& config, const std::string& point,
                          bool on);

// Switches off the point the program left on, with one exchange of at most the trigger read's
// deadline; nothing when none is on.
Status switch_off_latched_alert(PlcSessionState& state);

}  // namespace bryl
