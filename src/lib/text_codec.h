// The one UTF-8 / UTF-16 codec of the program: the database link speaks UTF-16 to the driver,
// record files may come as UTF-16 from spreadsheet programs.
#pragma once

#include <string>
#include <string_view>

namespace bryl {

void append_utf8(std::string& out, char32_t code_point);

// A lone surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::u16string_view units);
// UTF-16 as bytes in the given order; an odd byte at the end also becomes U+FFFD.
std::string utf16_bytes_to_utf8(std::string_view bytes, bool little_endian);
// Invalid UTF-8 sequences become U+FFFD first.
std::u16string utf8_to_utf16(std::string_view text);

}  // namespace bryl
