// Starting an outside program that the station does not wait for (the label-printing program).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/result.h"

namespace bryl::platform {

struct LaunchArgument {
  std::string text;
  // Put on a Windows command line exactly as it is instead of being quoted: some programs read
  // switches such as /F="C:\x y.btw" themselves and need their own quotes to survive.
  bool verbatim = false;
};

struct LaunchRequest {
  std::string program;
  std::vector<LaunchArgument> arguments;
  std::optional<std::filesystem::path> working_folder;  // none: the station's own
  bool detached = true;  // not waited for; it may outlive the station
};

struct Launched {
  long process_id = 0;
};

// Starts outside programs. On Linux one thread of its own collects each program started
// detached once it has ended, so that none stays a zombie; the launcher's end stops that thread
// at once and leaves a program still running to the system, which collects it once the station
// has ended.
class ProgramLauncher {
 public:
  ProgramLauncher();
  ~ProgramLauncher();
  ProgramLauncher(const ProgramLauncher&) = delete;
  ProgramLauncher& operator=(const ProgramLauncher&) = delete;

  // Starts the program directly (never through a command interpreter) and answers once it runs;
  // "IO error: {}" when it cannot be started.
  Result<Launched> launch(const LaunchRequest& request);

 private:
  struct Reaper;
  std::unique_ptr<Reaper> reaper_;
};

// The command line a Windows start is given: the program in double quotes, then each argument
// after a blank, verbatim or quoted by the standard rules of the Windows C runtime.
std::string windows_command_line(const std::string& program,
                                 const std::vector<LaunchArgument>& arguments);

}  // namespace bryl::platform
