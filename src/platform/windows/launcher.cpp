#include "platform/launcher.h"

#include "platform/windows/create_process.h"
#include "platform/windows/win32_text.h"

namespace bryl::platform {

// A program started here needs nobody to collect it once it ends.
struct ProgramLauncher::Reaper {};

ProgramLauncher::ProgramLauncher() = default;

ProgramLauncher::~ProgramLauncher() = default;

Result<Launched> ProgramLauncher::launch(const LaunchRequest& request) {
  if (request.program.empty()) return win32_error(ERROR_FILE_NOT_FOUND);
  ProcessStart start;
  // Named as the application, so the program is never looked up on the search path nor read
  // from the command line's first word.
  start.application = std::filesystem::path(to_wide(request.program));
  start.command_line = to_wide(windows_command_line(request.program, request.arguments));
  // The default flags: the label program shows its own window when it wants one.
  start.creation_flags = 0;
  start.working_folder = request.working_folder;
  BRYL_TRY(process, create_process(start));
  if (!request.detached) process.wait();
  // The handle closes with `process`; the program runs on by itself.
  return Launched{static_cast<long>(process.id())};
}

}  // namespace bryl::platform
