// The page's commands that read and save this PC's scan limits.
#pragma once

#include <vector>

#include "commands/command_table.h"

namespace bryl {

std::vector<CommandEntry> scan_limit_commands();

}  // namespace bryl
