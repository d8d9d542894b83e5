#include "services/update/update_endpoint.h"

#include <filesystem>

#include "lib/text.h"
#include "services/settings/settings_folders.h"
#include "services/update/remote_version.h"

namespace bryl {

Result<std::optional<std::string>> parse_update_endpoint(const std::string& text) {
  if (is_blank(text)) return std::optional<std::string>();
  auto read = read_record_text<UpdateServerSetting>(text);
  if (auto* err = std::get_if<ReadFailure>(&read)) {
    return AppError::message(std::string(kUpdateServerFile) + ": " + err->message);
  }
  const auto& setting = std::get<UpdateServerSetting>(read);
  std::string url = setting.url ? trim_unicode(*setting.url) : std::string();
  while (!url.empty() && url.back() == '/') url.pop_back();
  if (url.empty()) return std::optional<std::string>();
  if (!is_https_address(url)) {
    return AppError::message(std::string(kUpdateServerFile) +
                             ": the update server address must start with https:// (" + url + ")");
  }
  return std::optional(url);
}

Result<std::optional<std::string>> read_update_endpoint() {
  // Without a local cache folder (no LOCALAPPDATA, and on Linux no data folder either) only the
  // program's copy can hold the setting; its absence means no server, not a failure.
  if (!local_cache_folder().ok()) {
    BRYL_TRY(folder, program_folder());
    std::error_code ec;
    if (!std::filesystem::exists(folder / "Configuration" / kUpdateServerFile, ec)) {
      return std::optional<std::string>();
    }
  }
  BRYL_TRY(text, read_config_file(kUpdateServerFile));
  if (!text) return std::optional<std::string>();
  return parse_update_endpoint(*text);
}

}  // namespace bryl
