#include "platform/local_app_data.h"

#include "lib/text.h"
#include "platform/program_path.h"

namespace bryl::platform {

namespace {

// A value that is absent, empty or not valid text names no folder.
std::optional<std::string> folder_named_by(const char* name) {
  auto value = env_bytes(name);
  if (!value || value->empty() || !is_valid_utf8(*value)) return std::nullopt;
  return value;
}

}  // namespace

Result<std::filesystem::path> local_app_data_folder() {
  // A station started from a desktop entry or a shell has no LOCALAPPDATA; the desktop's own data
  // folder takes its place.
  if (auto named = folder_named_by("LOCALAPPDATA")) return std::filesystem::path(*named);
  // A relative XDG_DATA_HOME is to be ignored, as the desktop's rules say.
  if (auto xdg = folder_named_by("XDG_DATA_HOME"); xdg && xdg->front() == '/') {
    return std::filesystem::path(*xdg);
  }
  if (auto home = folder_named_by("HOME")) {
    return std::filesystem::path(*home) / ".local" / "share";
  }
  return AppError::message("LOCALAPPDATA is not set");
}

}  // namespace bryl::platform
