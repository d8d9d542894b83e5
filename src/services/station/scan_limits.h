// The angle limits of the 2D scan, one entry per PC in limit.json, so that one Configuration
// folder can serve several PCs; the older single-PC file holds the limits of every PC.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "lib/result.h"
#include "services/settings/program_files.h"

namespace bryl {

// {"Angle": {"Min": "", "Max": ""}}: a PC without limits.
nlohmann::ordered_json empty_limit();

// The file name to use for `filename`: ".json" appended unless it already ends so. Refuses a
// name that could reach beyond the Configuration folder or name a Windows device, and every
// program file but limit.json itself.
Result<std::string> limit_file_name(const std::string& filename);

bool is_single_pc_limit_file(const nlohmann::ordered_json& content);
nlohmann::ordered_json limit_settings_for_pc(const nlohmann::ordered_json& content,
                                             const std::string& pc_name);

// {"pc_name", "is_configured", "Angle"} of this PC from limit.json.
Result<nlohmann::ordered_json> get_limit_settings(const std::string& pc_name);
Result<nlohmann::ordered_json> read_limit_file(const std::string& filename,
                                               const std::string& pc_name);
// Sets this PC's entry and keeps every other PC's; refuses to rewrite a file it cannot parse.
Status save_limit_file(const std::string& filename, const std::string& pc_name,
                       nlohmann::ordered_json payload);

}  // namespace bryl
