#include "services/scanner/keyence_endpoints.h"

#include "services/settings/settings_folders.h"

namespace bryl {

Result<std::map<std::string, KeyenceEndpoint>> load_keyence_endpoints() {
  BRYL_TRY(text, read_config_file(kKeyenceFile));
  if (!text) return std::map<std::string, KeyenceEndpoint>{};
  auto raw = read_keyence_file(*text);
  if (auto* failure = std::get_if<ReadFailure>(&raw)) return AppError::json(failure->message);
  return per_pc_entries(std::move(std::get<KeyenceFileRaw>(raw)), this_pc_name());
}

Result<std::optional<KeyenceEndpoint>> keyence_endpoint_for_this_pc() {
  BRYL_TRY(endpoints, load_keyence_endpoints());
  auto it = endpoints.find(this_pc_name());
  if (it == endpoints.end()) return std::optional<KeyenceEndpoint>();
  return std::optional(it->second);
}

bool keyence_is_configured() {
  auto endpoint = keyence_endpoint_for_this_pc();
  return endpoint.ok() && endpoint->has_value();
}

}  // namespace bryl
