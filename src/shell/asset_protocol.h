// The "asset" scheme: the page reads one local file by its percent-encoded path, whole or by
// byte range.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bryl::shell {

struct AssetAnswer {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;
};

// The largest part of a file that one range answer carries; the reader asks again for more.
inline constexpr std::uint64_t kMaxRangeBytes = 4 * 1024 * 1024;

// The local path named by the URL path, or nothing when it is not a valid path (relative, with
// a ".." component, with a NUL byte).
std::optional<std::filesystem::path> asset_file_path(std::string_view url_path);

struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive
};

enum class RangeVerdict { Whole, Part, Unsatisfiable };

// Reads a "bytes=..." header against a file of `size` bytes. A header that is not a single
// byte range is ignored (the whole file is answered), as HTTP allows.
RangeVerdict parse_range(std::string_view header, std::uint64_t size, ByteRange& range);

// `url_path` is the request URL's path, still percent-encoded.
AssetAnswer answer_asset_request(std::string_view url_path,
                                 std::optional<std::string_view> range_header);

}  // namespace bryl::shell
