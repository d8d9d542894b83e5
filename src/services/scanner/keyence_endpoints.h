// Each PC's code-reader address, read from and saved to keyence_ip.json.
#pragma once

#include <map>
#include <string>

#include "lib/result.h"
#include "services/scanner/keyence_records.h"

namespace bryl {

// The port shown for a PC that has no endpoint yet.
inline constexpr std::uint16_t kDefaultKeyencePort = 9004;

// Every PC's endpoint; no file in either settings folder gives an empty map.
Result<std::map<std::string, KeyenceEndpoint>> load_keyence_endpoints();
// This PC's endpoint as stored; a PC without one is told to set it in Settings.
Result<KeyenceEndpoint> keyence_endpoint_for_this_pc();
// False also when the file cannot be read.
bool keyence_is_configured();
// Puts this PC's endpoint (host trimmed) into the file, keeping the other PCs' entries.
Status store_keyence_endpoint(const KeyenceSaveRequest& request);
Result<KeyenceConfigView> keyence_config_view();

}  // namespace bryl
