// Small text helpers shared by the whole program: UTF-8 checks, Unicode-aware trimming and ASCII
// case folding.
#pragma once

#include <string>
#include <string_view>

namespace bryl {

bool is_valid_utf8(std::string_view bytes);
// Removes Unicode white space from both ends.
std::string trim_unicode(std::string_view text);
// Invalid sequences become U+FFFD.
std::string utf8_lossy(std::string_view bytes);
bool is_blank(std::string_view text);
// Only A-Z change: names compared as the stations' file systems compare them.
std::string ascii_lower(std::string_view text);

}  // namespace bryl
