// The record-file commands of step 0400.
#pragma once

#include <vector>

#include "commands/command_table.h"

namespace bryl {

std::vector<CommandEntry> operation_0400_commands();

}  // namespace bryl
