/*
 * Maps a file name to a MIME type by its last extension, compared case-insensitively against a
 * fixed table; anything not in the table gets application/octet-stream.
 */
#include "shell/content_type.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace bryl::shell {

std::string content_type_for(std::string_view file_name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kinds{{
      {"html", "text/html"},        {"htm", "text/html"},    {"js", "text/javascript"},
      {"mjs", "text/javascript"},   {"css", "text/css"},     {"svg", "image/svg+xml"},
      {"json", "application/json"}, {"png", "image/png"},    {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},       {"gif", "image/gif"},    {"ico", "image/x-icon"},
      {"webp", "image/webp"},       {"woff2", "font/woff2"}, {"txt", "text/plain"},
      {"wav", "audio/wav"},         {"mp3", "audio/mpeg"},   {"ogg", "audio/ogg"},
      {"flac", "audio/flac"},       {"m4a", "audio/mp4"},
  }};
  // Only the base name is searched for a dot, so "v1.2/readme" has no extension rather than
  // "2/readme"; both slash kinds count as separators.
  std::size_t slash = file_name.find_last_of("/\\");
  std::string_view base = slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
  std::size_t dot = base.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  // An extension is only the text after the last dot: "a.tar.gz" gives "gz", which is not in the
  // table, and "name." gives an empty one; both end as octet-stream.
  std::string ext(base.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [known, type] : kinds) {
    if (known == ext) return std::string(type);
  }
  return "application/octet-stream";
}

}  // namespace bryl::shell
