// The database look-ups of a batch and of the fiscal calendar, and the local copies of the
// master data and the 2D-code layouts.
#pragma once

#include <vector>

#include "commands/command_table.h"

namespace bryl {

std::vector<CommandEntry> common_db_commands();

}  // namespace bryl
