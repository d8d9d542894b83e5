// The PLC commands of the page: settings, ports, status, I/O, the trigger session and monitor,
// the alert output and the trigger test log.
#pragma once

#include <vector>

#include "commands/command_table.h"

namespace bryl {

std::vector<CommandEntry> plc_commands();

}  // namespace bryl
