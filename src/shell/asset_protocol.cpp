/*
 * Serves files from the local file system for the asset protocol. The URL path must decode to an
 * absolute path with no ".." part, and the answer carries either the whole file or one byte range,
 * with CORS headers on every answer. parse_range reads a single-range Range header and chooses
 * whole, part or unsatisfiable; answer_asset_request turns a refused path, a missing file and a
 * failed read into 403, 404 and 500.
 */
#include "shell/asset_protocol.h"

#include <charconv>
#include <fstream>
#include <system_error>

#include "shell/content_type.h"
#include "shell/uri_text.h"

namespace bryl::shell {

namespace {

AssetAnswer with_cors(AssetAnswer answer) {
  answer.headers.emplace_back("Access-Control-Allow-Origin", "*");
  // A page that reads the file by parts must see where each part lies.
  answer.headers.emplace_back("Access-Control-Expose-Headers", "Content-Range, Accept-Ranges");
  return answer;
}

AssetAnswer status_only(int status) {
  AssetAnswer answer;
  answer.status = status;
  return with_cors(std::move(answer));
}

// Rejects empty text and any trailing characters, so "12a" or " 12" fails.
bool parse_number(std::string_view text, std::uint64_t& value) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// Only spaces and tabs are trimmed.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<std::filesystem::path> asset_file_path(std::string_view url_path) {
  if (!url_path.empty() && url_path.front() == '/') url_path.remove_prefix(1);
  std::string decoded = percent_decode(url_path);
  // An empty path or one with an embedded NUL byte is refused.
  if (decoded.empty() || decoded.find('\0') != std::string::npos) return std::nullopt;
  std::filesystem::path path(decoded);
  // Only absolute paths are served; a relative one gets 403.
  if (!path.is_absolute()) return std::nullopt;
  for (const auto& part : path) {
    if (part == "..") return std::nullopt;
  }
  // Backslashes are separators on the operator's system; a ".." between them counts too.
  std::size_t start = 0;
  // The path iteration above splits only on the system's separators; this pass splits on both "/"
  // and "\", so "C:\a\..\b" is refused everywhere. The condition runs once more for the last
  // segment, and start = end + 1 then ends the loop.
  while (start <= decoded.size()) {
    std::size_t end = decoded.find_first_of("/\\", start);
    if (end == std::string::npos) end = decoded.size();
    if (std::string_view(decoded).substr(start, end - start) == "..") return std::nullopt;
    start = end + 1;
  }
  return path;
}

RangeVerdict parse_range(std::string_view header, std::uint64_t size, ByteRange& range) {
  header = trim(header);
  constexpr std::string_view unit = "bytes=";
  // A Range header with another unit is ignored and the whole file is served.
  if (header.substr(0, unit.size()) != unit) return RangeVerdict::Whole;
  std::string_view spec = trim(header.substr(unit.size()));
  // Several ranges are not served as parts; the whole file is sent.
  if (spec.find(',') != std::string_view::npos) return RangeVerdict::Whole;
  std::size_t dash = spec.find('-');
  if (dash == std::string_view::npos) return RangeVerdict::Whole;
  std::string_view first_text = trim(spec.substr(0, dash));
  std::string_view last_text = trim(spec.substr(dash + 1));
  std::uint64_t first = 0, last = 0;
  // Suffix form "bytes=-500" on a 1000-byte file gives 500..999; a suffix of 5000 gives 0..999.
  if (first_text.empty()) {
    std::uint64_t suffix = 0;
    if (!parse_number(last_text, suffix)) return RangeVerdict::Whole;
    // "bytes=-0", or any suffix on an empty file, cannot be satisfied.
    if (suffix == 0 || size == 0) return RangeVerdict::Unsatisfiable;
    range.first = suffix >= size ? 0 : size - suffix;
    range.last = size - 1;
    return RangeVerdict::Part;
  }
  if (!parse_number(first_text, first)) return RangeVerdict::Whole;
  if (last_text.empty()) {
    // Open end "bytes=100-" runs to the last byte.
    last = size == 0 ? 0 : size - 1;
  } else if (!parse_number(last_text, last) || last < first) {
    return RangeVerdict::Whole;
  }
  // A start at or past the end gets 416, while an end past it is clamped: "bytes=0-5000" on 1000
  // bytes gives 0..999.
  if (first >= size) return RangeVerdict::Unsatisfiable;
  range.first = first;
  range.last = last >= size ? size - 1 : last;
  return RangeVerdict::Part;
}

AssetAnswer answer_asset_request(std::string_view url_path,
                                 std::optional<std::string_view> range_header) {
  auto path = asset_file_path(url_path);
  if (!path) return status_only(403);

  std::error_code ec;
  // A missing path or a directory gets 404.
  if (!std::filesystem::is_regular_file(*path, ec)) return status_only(404);
  std::uint64_t size = std::filesystem::file_size(*path, ec);
  if (ec) return status_only(500);
  std::ifstream file(*path, std::ios::binary);
  if (!file) return status_only(500);

  AssetAnswer answer;
  answer.headers.emplace_back("Content-Type", content_type_for(path->string()));
  answer.headers.emplace_back("Accept-Ranges", "bytes");

  ByteRange range;
  RangeVerdict verdict =
      range_header ? parse_range(*range_header, size, range) : RangeVerdict::Whole;
  if (verdict == RangeVerdict::Unsatisfiable) {
    AssetAnswer refused = status_only(416);
    refused.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
    return refused;
  }
  std::uint64_t first = 0;
  std::uint64_t count = size;
  if (verdict == RangeVerdict::Part) {
    first = range.first;
    // The part is capped at kMaxRangeBytes, and Content-Range reports the shortened end, so the
    // page asks again from there.
    count = std::min<std::uint64_t>(range.last - range.first + 1, kMaxRangeBytes);
    answer.status = 206;
    answer.headers.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-" +
                                                     std::to_string(first + count - 1) + "/" +
                                                     std::to_string(size));
  }
  answer.body.resize(count);
  file.seekg(static_cast<std::streamoff>(first));
  file.read(reinterpret_cast<char*>(answer.body.data()), static_cast<std::streamsize>(count));
  // A short read gets 500 rather than a body padded with zeros.
  if (static_cast<std::uint64_t>(file.gcount()) != count) return status_only(500);
  answer.headers.emplace_back("Content-Length", std::to_string(count));
  return with_cors(std::move(answer));
}

}  // namespace bryl::shell
