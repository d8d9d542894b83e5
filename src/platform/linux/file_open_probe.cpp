#include "platform/file_open_probe.h"

#include <fcntl.h>
#include <unistd.h>

namespace bryl::platform {

bool can_open_for_writing(const std::filesystem::path& path) {
  // Linux has no share modes: a file another program has open stays writable here.
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace bryl::platform
