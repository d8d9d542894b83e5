#include "services/labels/label_names.h"

#include <algorithm>

namespace bryl {

namespace {

constexpr std::string_view kRunningNumber = ":RUNNING_NUMBER:";

bool is_ascii_word_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

Status check_plain_file_name(std::string_view name) {
  // A colon is a drive ("C:x") or a Windows alternate data stream: either leaves the folder.
  const bool plain = !name.empty() && name != "." && name != ".." &&
                     name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
  if (plain) return ok_status();
  return AppError::message("The file name must be a plain name without folder or drive: " +
                           std::string(name));
}

bool is_substring_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), is_ascii_word_char);
}

Status check_mapping_names(const std::map<std::string, std::string>& mapping) {
  for (const auto& [parameter, substring] : mapping) {
    if (substring.empty() || is_substring_name(substring)) continue;
    if (parameter == kRunningNumber && substring == kRunningNumber) continue;
    return AppError::message("BarTender Substring \"" + substring + "\" of " + parameter +
                             " may hold only letters, digits and \"_\"");
  }
  return ok_status();
}

}  // namespace bryl
