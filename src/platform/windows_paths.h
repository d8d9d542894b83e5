// Windows path rules written as pure text functions, so they hold on every build: UNC and drive
// letter forms, the long-path prefixes and the comparison of two spellings of one folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bryl::platform {

// Both of the first two characters are a slash or a backslash.
bool is_unc_text(std::string_view text);
// The letter of "X:..." forms.
std::optional<char> drive_letter_of(std::string_view text);
// Exactly a letter and a colon, such as "X:".
bool is_bare_drive(std::string_view text);
// The root of a drive as the operating system is asked about it: "X:\".
std::string drive_root(char letter);
// Slashes as backslashes, without "\\?\" (and "\\?\UNC\" as "\\"), ASCII lower case, without
// trailing separators.
std::string windows_compare_key(std::string_view text);
// `base` joined with `name` by a backslash; a bare drive "X:" becomes "X:\name".
std::string windows_join(std::string_view base, std::string_view name);

}  // namespace bryl::platform
