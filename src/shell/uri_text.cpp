/*
 * Decodes percent escapes in URL text and rewrites byte strings into valid UTF-8. The output of
 * percent_decode may not be UTF-8. to_valid_utf8 walks the bytes unit by unit, using utf8_sequence
 * to find where each unit ends, and replaces every invalid unit with U+FFFD.
 */
#include "shell/uri_text.h"

#include <cstdint>

namespace bryl::shell {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of the valid UTF-8 sequence at `i`, or the number of bytes that form one invalid
// unit (at least 1).
std::size_t utf8_sequence(std::string_view s, std::size_t i, bool& valid) {
  auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  std::uint8_t b0 = byte(i);
  valid = true;
  if (b0 < 0x80) return 1;
  std::size_t need = 0;
  std::uint8_t lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    // The narrower second-byte ranges reject overlong forms after 0xE0 and 0xF0, UTF-16 surrogates
    // after 0xED, and code points past U+10FFFF after 0xF4.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    // Stray continuation bytes, 0xC0, 0xC1 and leads above 0xF4 each count as one bad byte.
    valid = false;
    return 1;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    // A truncated or broken sequence counts the lead byte plus its good continuation bytes as one
    // unit: "\xE2\x82" at the end returns 2 and becomes a single U+FFFD.
    if (i + k >= s.size()) {
      valid = false;
      return k;
    }
    std::uint8_t b = byte(i + k);
    std::uint8_t min = k == 1 ? lo : 0x80;
    std::uint8_t max = k == 1 ? hi : 0xBF;
    if (b < min || b > max) {
      valid = false;
      return k;
    }
  }
  return need + 1;
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Needs two more characters after the '%'; "%2E" gives 2*16+14 = 46, a '.'. The output is not
    // rescanned, so "%252E" decodes only once, to "%2E".
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex_value(text[i + 1]);
      int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    bool valid = false;
    std::size_t n = utf8_sequence(bytes, i, valid);
    if (valid) {
      out.append(bytes.substr(i, n));
    } else {
      out += "\xEF\xBF\xBD";
    }
    i += n;
  }
  return out;
}

}  // namespace bryl::shell
