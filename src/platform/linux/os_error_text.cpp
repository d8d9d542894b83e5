// os_error_text of lib/app_error.h: glibc's strerror_r returns the text rather than filling the
// buffer, unlike the POSIX form of other C libraries.
#include <cstring>

#include "lib/app_error.h"

namespace bryl {

std::string os_error_text(int errno_value) {
  char buffer[256];
  const char* text = strerror_r(errno_value, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(errno_value) + ")";
}

}  // namespace bryl
