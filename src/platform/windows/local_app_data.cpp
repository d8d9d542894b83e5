#include "platform/local_app_data.h"

#include "lib/text.h"
#include "platform/program_path.h"

namespace bryl::platform {

Result<std::filesystem::path> local_app_data_folder() {
  // The variable is used as it is, not trimmed.
  auto value = env_bytes("LOCALAPPDATA");
  if (!value || !is_valid_utf8(*value)) return AppError::message("LOCALAPPDATA is not set");
  return std::filesystem::path(*value);
}

}  // namespace bryl::platform
