// The deletion password of the Database Query dialog, kept as a salted PBKDF2 hash in
// `row_delete_password.json` of the Configuration folder, so that the configuration copy carries
// it to the other stations and the password itself is stored nowhere.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/result.h"
#include "services/settings/program_files.h"

namespace bryl {

inline constexpr std::uint32_t kRowDeletePasswordIterations = 600000;

inline constexpr const char* kRowDeletePasswordNotSet =
    "Deletion password is not set. Ask the administrator to set it.";

// Hashes `password` with a fresh salt and writes it into the program's Configuration folder.
Status save_row_delete_password(std::string_view password,
                                std::uint32_t iterations = kRowDeletePasswordIterations);

// Whether `typed` is the deletion password, compared exactly; an error when none is set or the
// setting cannot be read. Blocking: the hash takes a noticeable time by design.
Result<bool> row_delete_password_matches(std::string_view typed);

}  // namespace bryl
