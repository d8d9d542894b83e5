// The check every PLC operation runs on its settings before it touches the serial port.
#pragma once

#include "lib/result.h"
#include "services/plc/plc_config_records.h"

namespace bryl {

// The first failing rule's message; the record itself is not changed.
Status validate_plc_config(const PlcConfig& config);

}  // namespace bryl
