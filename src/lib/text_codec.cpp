/*
 * Converts between UTF-16 and UTF-8. Both UTF-16 inputs go through decode_utf16, whether they
 * arrive as code units or as raw bytes in either order. It pairs a high surrogate with a following
 * low one and turns any unpaired surrogate into U+FFFD, and append_utf8 writes each code point.
 * utf8_to_utf16 first makes its input valid, so its own decoding needs no checks.
 */
#include "lib/text_codec.h"

#include "lib/text.h"

namespace bryl {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_high(char32_t u) {
  return u >= 0xD800 && u < 0xDC00;
}
bool is_low(char32_t u) {
  return u >= 0xDC00 && u < 0xE000;
}

// Decodes units given by `unit(i)` for i < n.
template <class UnitAt>
std::string decode_utf16(std::size_t n, const UnitAt& unit) {
  std::string out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const char32_t u = unit(i);
    if (is_high(u) && i + 1 < n && is_low(unit(i + 1))) {
      // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and ++i consumes the
      // low unit.
      append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
      ++i;
    } else if (is_high(u) || is_low(u)) {
      append_utf8(out, kReplacement);
    } else {
      append_utf8(out, u);
    }
  }
  return out;
}

}  // namespace

void append_utf8(std::string& out, char32_t cp) {
  // Example: U+00E9 is below 0x800, so it takes two bytes, C3 A9.
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string utf16_to_utf8(std::u16string_view units) {
  return decode_utf16(units.size(), [&](std::size_t i) { return char32_t(units[i]); });
}

std::string utf16_bytes_to_utf8(std::string_view bytes, bool little_endian) {
  auto unit = [&](std::size_t i) -> char32_t {
    auto b0 = static_cast<unsigned char>(bytes[2 * i]);
    auto b1 = static_cast<unsigned char>(bytes[2 * i + 1]);
    // The bytes 41 00 give unit 0x0041 when little-endian and 0x4100 when big-endian.
    return little_endian ? (b0 | (b1 << 8)) : ((b0 << 8) | b1);
  };
  std::string out = decode_utf16(bytes.size() / 2, unit);
  // An odd byte at the end cannot be half of a character.
  if (bytes.size() % 2) append_utf8(out, kReplacement);
  return out;
}

std::u16string utf8_to_utf16(std::string_view in) {
  // Only whole, checked sequences reach the loop below, which reads lead and continuation bytes
  // without checking them or the end.
  const std::string text = is_valid_utf8(in) ? std::string(in) : utf8_lossy(in);
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    char32_t cp;
    std::size_t len;
    if (c < 0x80) {
      cp = c;
      len = 1;
    } else if ((c >> 5) == 0x6) {
      cp = c & 0x1F;
      len = 2;
    } else if ((c >> 4) == 0xE) {
      cp = c & 0x0F;
      len = 3;
    } else {
      cp = c & 0x07;
      len = 4;
    }
    for (std::size_t k = 1; k < len; ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    i += len;
    // Example: U+1F600 minus 0x10000 is 0xF600, which gives D800 + 0x3D = D83D and DC00 + 0x200 =
    // DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

}  // namespace bryl
