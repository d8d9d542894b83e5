// The record-file commands of step 0390.
#pragma once

#include <vector>

#include "commands/command_table.h"

namespace bryl {

std::vector<CommandEntry> operation_0390_commands();

}  // namespace bryl
