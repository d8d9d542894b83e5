// The page's label-printing commands: BarTender's settings, the label formats and their field
// mappings, and the three print routes.
#pragma once

#include <vector>

#include "commands/command_table.h"

namespace bryl {

std::vector<CommandEntry> labels_commands();

}  // namespace bryl
