// The database commands of step 0500.
#pragma once

#include <vector>

#include "commands/command_table.h"

namespace bryl {

std::vector<CommandEntry> operation_0500_db_commands();

}  // namespace bryl
