// The field-mapping file of a label format: which record column goes into which BarTender
// named substring. Lives in the Configuration folder, named like the format with ".json".
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "lib/result.h"

namespace bryl {

// The file's JSON value, from the program's Configuration folder or else the local cache's.
Result<nlohmann::ordered_json> read_format_mapping(const std::string& filename);

// ".json" is added unless the name ends with it; the substring names are checked first.
Status save_format_mapping(const std::string& filename,
                           const std::map<std::string, std::string>& payload);

}  // namespace bryl
