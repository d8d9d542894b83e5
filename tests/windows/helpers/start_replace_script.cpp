// A stand-in for the station at the end of an update: starts the replace script named by its
// one argument and ends at once, so the script must run on without it. Prints the start's error.
#include <cstdio>

#include "platform/replace_script.h"
#include "platform/windows/win32_text.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  const bryl::Status started = bryl::platform::start_replace_script(argv[1], {});
  if (started.ok()) return 0;
  std::printf("%s\n", started.error().display().c_str());
  return 1;
}
