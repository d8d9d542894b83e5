// The database commands of step 0610.
#pragma once

#include <vector>

#include "commands/command_table.h"

namespace bryl {

std::vector<CommandEntry> operation_0610_db_commands();

}  // namespace bryl
