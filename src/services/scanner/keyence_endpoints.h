// Each PC's code-reader address, read from keyence_ip.json.
#pragma once

#include <map>
#include <string>

#include "lib/result.h"
#include "services/scanner/keyence_records.h"

namespace bryl {

// Every PC's endpoint; no file in either settings folder gives an empty map.
Result<std::map<std::string, KeyenceEndpoint>> load_keyence_endpoints();
// This PC's endpoint, or none.
Result<std::optional<KeyenceEndpoint>> keyence_endpoint_for_this_pc();
// False also when the file cannot be read.
bool keyence_is_configured();

}  // namespace bryl
