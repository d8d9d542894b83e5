// Where the settings, label formats and log live: beside the program, with a second copy in the
// local cache folder. Nothing is cached: every call looks at the environment and disk afresh.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "lib/result.h"

namespace bryl {

Result<std::filesystem::path> program_file();
Result<std::filesystem::path> program_folder();
Result<std::filesystem::path> program_config_folder();
Result<std::filesystem::path> program_format_folder();
Result<std::filesystem::path> local_cache_folder();
Result<std::filesystem::path> writable_config_folder();
Result<std::filesystem::path> cache_config_path(const std::string& file_name);

// The file's text from the program's Configuration folder, else the local cache's; none when
// neither has it.
Result<std::optional<std::string>> read_config_file(const std::string& file_name);

std::string this_pc_name();

// A file's whole text when it can be read and is valid UTF-8.
std::optional<std::string> read_utf8_file(const std::filesystem::path& path);

}  // namespace bryl
