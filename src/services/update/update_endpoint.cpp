#include "services/update/update_endpoint.h"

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
  BRYL_TRY(text, read_config_file(kUpdateServerFile));
  if (!text) return std::optional<std::string>();
  return parse_update_endpoint(*text);
}

}  // namespace bryl
