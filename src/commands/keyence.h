// The page's code-reader commands: the reader's endpoint per PC, the listener's start, stop and
// restart, the status probe, the one-shot reads, the path check of the station services, and the
// Linux-only set-up commands.
#pragma once

#include <vector>

#include "commands/command_table.h"

namespace bryl {

std::vector<CommandEntry> keyence_commands();

}  // namespace bryl
