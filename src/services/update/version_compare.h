// Release version texts read as (major, minor, patch) and compared in that order.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bryl {

struct VersionTriple {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  auto operator<=>(const VersionTriple&) const = default;
};

// Never fails: pieces without leading digits or too big for 64 bits are skipped, missing
// numbers are 0.
VersionTriple parse_version(std::string_view text);

// "(1, 2, 3)".
std::string describe_triple(const VersionTriple& v);

// The next number of the remaining pieces; `next` moves past the pieces used.
std::optional<std::uint64_t> next_version_number(std::span<const std::string_view> pieces,
                                                 std::size_t& next);

std::string_view take_leading_digits(std::string_view text);

}  // namespace bryl
