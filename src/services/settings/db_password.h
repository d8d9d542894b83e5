// The protected form of the database password in db.json: AES-256-GCM under a line key kept in
// `db.key` beside db.json, so that the configuration copy can carry both to the other stations
// of the line. A password stored in clear is still read.
#pragma once

#include <filesystem>
#include <string>

#include "lib/result.h"
#include "services/settings/program_files.h"

namespace bryl {

inline constexpr const char* kProtectedPasswordPrefix = "enc:v1:";

bool is_protected_password(const std::string& stored);

// Encrypts with the key in `config_folder`, creating the key there when it has none.
Result<std::string> protect_password(const std::string& password,
                                     const std::filesystem::path& config_folder);

// The password itself; the key is found with read_config_file (program folder, then cache).
Result<std::string> reveal_password(const std::string& stored);

}  // namespace bryl
