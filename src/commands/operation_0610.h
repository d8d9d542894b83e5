// The record-file commands of step 0610.
#pragma once

#include <vector>

#include "commands/command_table.h"

namespace bryl {

std::vector<CommandEntry> operation_0610_commands();

}  // namespace bryl
