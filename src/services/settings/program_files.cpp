#include "services/settings/program_files.h"

#include "lib/text.h"

namespace bryl {

namespace {

// Windows drops trailing dots and blanks from a file name when it opens it.
std::string windows_name_key(std::string_view name) {
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.remove_suffix(1);
  return ascii_lower(name);
}

}  // namespace

std::optional<std::string> program_file_named(std::string_view name) {
  std::string key = windows_name_key(name);
  // The station lock that a shared save holds beside its file.
  if (key.ends_with(".lock")) key = windows_name_key(key.substr(0, key.size() - 5));
  for (const char* file : kProgramFiles) {
    if (key == file) return std::string(file);
  }
  return std::nullopt;
}

Status refuse_program_file(std::string_view name, std::string_view own) {
  if (!program_file_named(name) || (!own.empty() && windows_name_key(name) == own)) {
    return ok_status();
  }
  return AppError::message(std::string(name) +
                           " is one of the program's own settings files and cannot be used here");
}

}  // namespace bryl
