// os_error_text of lib/app_error.h: the C runtime's errno texts.
#include <cstring>

#include "lib/app_error.h"

namespace bryl {

std::string os_error_text(int errno_value) {
  char buffer[256] = {};
  strerror_s(buffer, sizeof buffer, errno_value);
  return std::string(buffer) + " (os error " + std::to_string(errno_value) + ")";
}

}  // namespace bryl
