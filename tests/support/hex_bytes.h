// Byte strings written as hexadecimal pairs ("02 30 03"), for frame tests.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace bryl::test {

// Any character that is not a hex digit, such as a space, is skipped, so "02 30 03" and "023003"
// give the same three bytes. A byte is emitted only after its second digit, so a trailing odd
// digit is dropped.
inline std::string hex_bytes(std::string_view hex) {
  std::string out;
  unsigned value = 0;
  int digits = 0;
  for (char c : hex) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    if (v < 0) continue;
    value = value * 16 + static_cast<unsigned>(v);
    if (++digits == 2) {
      out += static_cast<char>(value);
      value = 0;
      digits = 0;
    }
  }
  return out;
}

inline std::string to_hex(std::string_view bytes) {
  std::string out;
  char cell[4];
  for (char c : bytes) {
    // Gives uppercase pairs separated by single spaces, with no leading space before the first.
    // The four-byte cell fits " XX" plus the terminator.
    std::snprintf(cell, sizeof cell, out.empty() ? "%02X" : " %02X", static_cast<unsigned char>(c));
    out += cell;
  }
  return out;
}

}  // namespace bryl::test
