/*
 * Small tests and transforms on Windows path text that never touch the file system, so they behave
 * alike on every system.
 */
#include "platform/windows_paths.h"

namespace bryl::platform {

namespace {
bool is_sep(char c) {
  return c == '/' || c == '\\';
}
bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
}  // namespace

bool is_unc_text(std::string_view text) {
  return text.size() >= 2 && is_sep(text[0]) && is_sep(text[1]);
}

std::optional<char> drive_letter_of(std::string_view text) {
  if (text.size() >= 2 && is_ascii_letter(text[0]) && text[1] == ':') return text[0];
  return std::nullopt;
}

bool is_bare_drive(std::string_view text) {
  return text.size() == 2 && drive_letter_of(text).has_value();
}

std::string drive_root(char letter) {
  return std::string(1, letter) + ":\\";
}

// Example: \\?\UNC\srv\Share/ becomes \\srv\share. The slashes are turned, the long-path prefix is
// dropped, the text is lower-cased and the trailing separator is removed.
std::string windows_compare_key(std::string_view text) {
  std::string s(text);
  for (char& c : s) {
    if (c == '/') c = '\\';
  }
  if (s.starts_with("\\\\?\\")) {
    s.erase(0, 4);
    if (s.starts_with("UNC\\")) s.replace(0, 4, "\\\\");
  }
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  while (!s.empty() && is_sep(s.back())) s.pop_back();
  return s;
}

std::string windows_join(std::string_view base, std::string_view name) {
  std::string out(base);
  if (out.empty() || !is_sep(out.back())) out += '\\';
  out += name;
  return out;
}

}  // namespace bryl::platform
