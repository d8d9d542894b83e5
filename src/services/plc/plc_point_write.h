// Switching one PLC point ON or OFF by its name, in the protocol the settings choose.
#pragma once

#include <string_view>

#include "lib/result.h"
#include "platform/serial_port.h"
#include "services/plc/plc_config_records.h"

namespace bryl {

// No handshake, no state, no log: the caller owns the port and prepares it.
Status write_plc_point(platform::SerialPort& port, const PlcConfig& config,
                       std::string_view point_name, bool on);

}  // namespace bryl
