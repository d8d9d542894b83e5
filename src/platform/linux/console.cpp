/*
 * Gives the caller a stream on the original standard output, then points descriptor 1 at standard
 * error so stray stdout writes go there.
 */
#include "platform/console.h"

#include <fcntl.h>
#include <unistd.h>

namespace bryl::platform {

std::FILE* take_standard_output() {
  std::fflush(stdout);
  const int original = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (original < 0) return nullptr;
  std::FILE* stream = ::fdopen(original, "w");
  if (!stream) {
    ::close(original);
    return nullptr;
  }
  if (::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    std::fclose(stream);
    return nullptr;
  }
  return stream;
}

}  // namespace bryl::platform
