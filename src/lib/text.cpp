/*
 * Validates, repairs, trims and lower-cases UTF-8 text. Each public function walks the string with
 * sequence_length, which decodes one sequence and answers 0 for overlong forms, surrogates, code
 * points above U+10FFFF or broken bytes. Callers treat that 0 as a single bad byte. Trimming also
 * uses is_unicode_space, a fixed set of white-space code points.
 */
#include "lib/text.h"

#include <cstdint>

namespace bryl {

namespace {

// Length of the valid UTF-8 sequence at `i`, or 0.
std::size_t sequence_length(std::string_view s, std::size_t i, char32_t* out) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    *out = b0;
    return 1;
  }
  std::size_t len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // A lead byte whose continuation bytes would run past the end is refused, so the loop below
  // never reads out of range.
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Example: C0 80 decodes to 0, which is below min 0x80, so this overlong form of NUL is refused.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  *out = cp;
  return len;
}

bool is_unicode_space(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  char32_t cp;
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t n = sequence_length(bytes, i, &cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  char32_t cp;
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t n = sequence_length(bytes, i, &cp);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      // Only the bad byte is replaced and skipped, so each bad byte gives one U+FFFD. E2 82 41
      // becomes two U+FFFD and then A.
      ++i;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string trim_unicode(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  char32_t cp;
  while (begin < end) {
    std::size_t n = sequence_length(text, begin, &cp);
    if (n == 0 || !is_unicode_space(cp)) break;
    begin += n;
  }
  // Scan forward to find the last non-space sequence, since UTF-8 is awkward to walk backwards.
  std::size_t last_end = begin;
  for (std::size_t i = begin; i < end;) {
    std::size_t n = sequence_length(text, i, &cp);
    if (n == 0) {
      // Invalid bytes count as content, so they are kept and stop the trim just as non-space text
      // does.
      last_end = i + 1;
      ++i;
      continue;
    }
    if (!is_unicode_space(cp)) last_end = i + n;
    i += n;
  }
  return std::string(text.substr(begin, last_end - begin));
}

bool is_blank(std::string_view text) {
  return trim_unicode(text).empty();
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace bryl
