// The detached script that swaps the program file once the program has ended: archive the old
// file, move the new one in, start it, and start the old one again when a move fails.
#pragma once

#include <filesystem>
#include <string>

#include "lib/result.h"

namespace bryl::platform {

struct ReplacePaths {
  std::filesystem::path target;         // the file replaced and started
  std::filesystem::path new_file;       // the downloaded release
  std::filesystem::path archived_file;  // where the old file goes
  std::filesystem::path start_file;     // the file started at the end
};

// The script's file name beside the program on this system.
std::string replace_script_file_name();

// The text written to the script file on this system.
Result<std::string> replace_script_for(const ReplacePaths& paths);

// Starts the script detached from this process (its own session, no terminal, no inherited
// files); it waits for this process to end before it touches anything.
Status start_replace_script(const std::filesystem::path& script, const ReplacePaths& paths);

// The Windows batch form, with the paths written into its text (every "/" turned into "\"). A
// path holding "%", a double quote or a control character is refused: cmd.exe would read it as
// part of the script.
Result<std::string> replace_script_text(const std::filesystem::path& target,
                                        const std::filesystem::path& new_file,
                                        const std::filesystem::path& archived_file,
                                        const std::filesystem::path& start_file);

}  // namespace bryl::platform
