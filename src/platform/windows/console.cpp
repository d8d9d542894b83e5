#include "platform/console.h"

#include <io.h>
#include <windows.h>

namespace bryl::platform {

std::FILE* take_standard_output() {
  std::fflush(stdout);
  const int original = _dup(_fileno(stdout));
  if (original < 0) return nullptr;
  std::FILE* stream = _fdopen(original, "w");
  if (!stream) {
    _close(original);
    return nullptr;
  }
  if (_dup2(_fileno(stderr), _fileno(stdout)) != 0) {
    std::fclose(stream);
    return nullptr;
  }
  // Writers that go through the Win32 handle rather than the C runtime follow too.
  SetStdHandle(STD_OUTPUT_HANDLE, GetStdHandle(STD_ERROR_HANDLE));
  return stream;
}

}  // namespace bryl::platform
