// The single command handler: selects a command by its exact name and runs it at once or as a
// task.
#pragma once

#include <span>
#include <string_view>

#include "commands/command_table.h"
#include "shell/app.h"

namespace bryl {

// Every command of the program, in one table.
std::span<const CommandEntry> command_table();

const CommandEntry* find_command(std::string_view name);

// True when the name is a command (the call is then answered, at once or later).
bool dispatch_command(shell::App& app, shell::CommandCall& call);

}  // namespace bryl
