// records_path.json, where this PC's record files are meant to go, as the operator saved it; and
// the path texts it holds.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "lib/result.h"
#include "services/settings/program_files.h"
#include "services/settings/settings_records.h"

namespace bryl {

// The saved settings; the defaults when the file is missing or not a settings record.
Result<RecordsPathConfig> load_records_path_config();
std::string normalize_records_mode(std::string_view mode);
// Trimmed, without trailing slashes and backslashes.
std::string clean_shared_path(std::string_view path);
// A folder named by text; a bare drive "X:" names its root.
std::filesystem::path folder_of_text(const std::string& text);
bool is_network_path(const std::filesystem::path& path);

// Why a cleaned, non-empty shared path cannot name a folder on this system, or none when it can:
// a path that is not absolute here would follow whatever folder the process was started in.
std::optional<std::string> shared_path_problem(const std::string& cleaned);

}  // namespace bryl
