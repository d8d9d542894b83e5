// Starting a program with an argument vector (never through a shell) and finding programs on the
// search path.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lib/result.h"

namespace bryl::platform {

// This process's id.
long current_process_id();

// A number for this machine (from its host name), so that files of a folder shared by several
// stations can be told apart by the machine that wrote them.
unsigned long machine_tag();

// False only when no process with this id runs (one of another user still counts as running).
bool process_is_running(long pid);

// The first executable file named `name` in the folders of PATH.
std::optional<std::filesystem::path> find_program(const std::string& name);

struct ProgramOutcome {
  int exit_code = -1;  // -1 when it ended by a signal
  std::string output;  // standard output and standard error together
};

// Runs argv[0] with the arguments argv[1..], feeding `input` to its standard input, and waits for
// it to end. Fails only when the program cannot be started.
Result<ProgramOutcome> run_program(const std::vector<std::string>& argv, const std::string& input);

}  // namespace bryl::platform
