// Whether a serial port device can be opened right now; it is closed again at once.
#pragma once

#include <string>

namespace bryl::platform {

bool serial_port_opens(const std::string& name);

}  // namespace bryl::platform
