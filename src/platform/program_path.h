// Facts about the running process that each operating system answers its own way.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "lib/result.h"

namespace bryl::platform {

// The path of the running executable as the operating system reports it.
Result<std::filesystem::path> current_executable();

// The raw value of an environment variable, or none when it is absent.
std::optional<std::string> env_bytes(const char* name);

}  // namespace bryl::platform
