/*
 * Reads release version texts into a (major, minor, patch) triple. The text is trimmed, its
 * leading v's dropped and split at dots, and each number comes from the next piece whose leading
 * digits parse. Pieces that give no number are skipped, so later numbers move up a place.
 */
#include "services/update/version_compare.h"

#include <charconv>

#include "lib/text.h"

namespace bryl {

std::string_view take_leading_digits(std::string_view text) {
  // "2rc1" gives "2"; a piece that starts with a non-digit gives an empty view.
  std::size_t n = 0;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
  return text.substr(0, n);
}

std::optional<std::uint64_t> next_version_number(std::span<const std::string_view> pieces,
                                                 std::size_t& next) {
  while (next < pieces.size()) {
    const std::string_view digits = take_leading_digits(pieces[next++]);
    // For "1.beta.3" the pieces are "1", "beta", "3": major 1, "beta" is skipped here, minor 3,
    // patch 0.
    if (digits.empty()) continue;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Digits too large for 64 bits end with result_out_of_range, so that piece is skipped like one
    // without digits.
    if (ec == std::errc() && end == digits.data() + digits.size()) return value;
  }
  return std::nullopt;
}

VersionTriple parse_version(std::string_view text) {
  const std::string trimmed = trim_unicode(text);
  std::string_view rest = trimmed;
  while (!rest.empty() && rest.front() == 'v') rest.remove_prefix(1);
  while (!rest.empty() && rest.front() == 'V') rest.remove_prefix(1);
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = rest.find('.', start);
    // With no dot the whole rest is one piece; a trailing dot adds an empty piece, and an empty
    // text gives (0, 0, 0).
    pieces.push_back(rest.substr(start, dot == std::string_view::npos ? rest.npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  std::size_t next = 0;
  VersionTriple v;
  v.major = next_version_number(pieces, next).value_or(0);
  v.minor = next_version_number(pieces, next).value_or(0);
  v.patch = next_version_number(pieces, next).value_or(0);
  return v;
}

// Shows the parsed numbers, e.g. "v1.2" as "(1, 2, 0)".
std::string describe_triple(const VersionTriple& v) {
  return "(" + std::to_string(v.major) + ", " + std::to_string(v.minor) + ", " +
         std::to_string(v.patch) + ")";
}

}  // namespace bryl
