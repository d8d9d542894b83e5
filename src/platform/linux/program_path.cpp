/*
 * Finds the running program's own file through the /proc/self/exe link, and reads environment
 * variables as optional strings.
 */
#include "platform/program_path.h"

#include <cstdlib>
#include <system_error>

namespace bryl::platform {

Result<std::filesystem::path> current_executable() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return AppError::io(ec);
  return p;
}

std::optional<std::string> env_bytes(const char* name) {
  const char* v = std::getenv(name);
  // An unset variable gives nullopt, while a set but empty one gives an empty string.
  if (!v) return std::nullopt;
  return std::string(v);
}

}  // namespace bryl::platform
