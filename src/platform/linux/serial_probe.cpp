#include <fcntl.h>
#include <unistd.h>

#include "platform/serial_probe.h"

namespace bryl::platform {

bool serial_port_opens(const std::string& name) {
  if (name.empty()) return false;
  // Non-blocking: a port without carrier must not stall the status task.
  int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace bryl::platform
