/*
 * Keeps a per-PC map of code-reader endpoints in one settings file. Every function loads the whole
 * map afresh and picks this PC's entry by its PC name. A save rewrites the whole file with this
 * PC's entry set, so a file that fails to load stops the save.
 */
#include "services/scanner/keyence_endpoints.h"

#include "lib/text.h"
#include "services/files/atomic_file.h"
#include "services/settings/settings_folders.h"

namespace bryl {

Result<std::map<std::string, KeyenceEndpoint>> load_keyence_endpoints() {
  BRYL_TRY(text, read_config_file(kKeyenceFile));
  if (!text) return std::map<std::string, KeyenceEndpoint>{};
  auto raw = read_keyence_file(*text);
  // A parse failure becomes a JSON error, which every caller passes on except the configured
  // check.
  if (auto* failure = std::get_if<ReadFailure>(&raw)) return AppError::json(failure->message);
  return per_pc_entries(std::move(std::get<KeyenceFileRaw>(raw)), this_pc_name());
}

Result<KeyenceEndpoint> keyence_endpoint_for_this_pc() {
  const std::string pc = this_pc_name();
  BRYL_TRY(endpoints, load_keyence_endpoints());
  auto it = endpoints.find(pc);
  if (it == endpoints.end()) {
    return AppError::message("Keyence scanner is not configured for this PC (" + pc +
                             "). Please set it in Settings.");
  }
  return it->second;
}

bool keyence_is_configured() {
  auto endpoints = load_keyence_endpoints();
  return endpoints.ok() && endpoints->contains(this_pc_name());
}

Status store_keyence_endpoint(const KeyenceSaveRequest& request) {
  const std::string ip = trim_unicode(request.ip);
  if (ip.empty()) return AppError::message("Keyence IP address is required");
  // Port 0 is refused; any other 16-bit value is stored.
  if (request.port == 0) return AppError::message("Keyence port must be greater than 0");
  const std::string pc = this_pc_name();
  // A damaged file is reported, not saved over: the other PCs' entries would be lost.
  BRYL_TRY(endpoints, load_keyence_endpoints());
  endpoints[pc] = KeyenceEndpoint{ip, request.port};
  BRYL_TRY(folder, program_config_folder());
  return write_settings_file(folder / kKeyenceFile, write_keyence_file(endpoints));
}

Result<KeyenceConfigView> keyence_config_view() {
  const std::string pc = this_pc_name();
  BRYL_TRY(endpoints, load_keyence_endpoints());
  auto it = endpoints.find(pc);
  // A PC without an entry is shown as unconfigured, with an empty address and the default port.
  if (it == endpoints.end()) return KeyenceConfigView{pc, false, "", kDefaultKeyencePort};
  return KeyenceConfigView{pc, true, it->second.ip, it->second.port};
}

}  // namespace bryl
