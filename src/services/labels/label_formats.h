// The label-format folders and the BarTender documents (.btw) in them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "lib/result.h"

namespace bryl {

// The given folder (trimmed, when not blank), then the BarTender_Format folders beside the
// program and in the local cache; only existing folders, each once.
std::vector<std::filesystem::path> bartender_format_folders(const std::string& folder_text);

// The names of the .btw files of those folders, the first folder winning a name, sorted by bytes.
Result<std::vector<std::string>> list_btw_files(const std::string& folder_path);

// The format path itself when it is a file; else a copy of that file name in one of the
// BarTender_Format folders; else the path unchanged.
std::string resolve_format_path(const std::string& format_path);

}  // namespace bryl
