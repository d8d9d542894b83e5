/*
 * Tests the protocol that serves local files to the page. A URL carries an absolute path as a
 * single encodeURIComponent component; asset_file_path decodes it and refuses relative paths and
 * parent components, parse_range reads one byte range against a file size, and
 * answer_asset_request combines them into a status, headers and body. The fixture writes a
 * 1000-byte file whose name contains a space, a colon and a backslash, to exercise the encoding.
 */
#include "shell/asset_protocol.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/test_support.h"

namespace bryl::shell {
namespace {

// The page's encodeURIComponent.
std::string encode_component(const std::string& text) {
  // These are the characters encodeURIComponent leaves unescaped, besides letters and digits.
  static const std::string keep = "-_.!~*'()";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || keep.find(static_cast<char>(c)) != std::string::npos) {
      out += static_cast<char>(c);
    } else {
      char buffer[4];
      // "%%%02X" prints a literal % followed by two uppercase hex digits; the four-byte buffer
      // fits those three characters plus the terminator.
      std::snprintf(buffer, sizeof buffer, "%%%02X", c);
      out += buffer;
    }
  }
  return out;
}

std::optional<std::string> header(const AssetAnswer& answer, const std::string& name) {
  for (const auto& [n, v] : answer.headers) {
    // Returns the first header with exactly this name; the comparison is case-sensitive.
    if (n == name) return v;
  }
  return std::nullopt;
}

TEST(AssetFilePath, AcceptsAbsolutePathsWithoutParentComponents) {
  // A ".." component refuses the path whether it is separated by / or a backslash, while ".."
  // inside a name such as "a..b" is allowed; an embedded NUL refuses it, and the leading slash of
  // the URL is optional.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
#ifdef _WIN32
      {"/C%3A%5Cop%5Cbeep.wav", "C:\\op\\beep.wav"},
      {"/C%3A%5Cop%5C..%5Cx", std::nullopt},
      // Without a drive a path is not absolute there.
      {"/%2Fhome%2Fop%2Fbeep.wav", std::nullopt},
#else
      {"/%2Fhome%2Fop%2Fbeep.wav", "/home/op/beep.wav"},
      {"%2Fhome%2Fop%2Fbeep.wav", "/home/op/beep.wav"},
      {"/%2Fa%20b%2Fc%3Ad%5Ce.wav", "/a b/c:d\\e.wav"},
      {"/%2Fa..b%2Fc", "/a..b/c"},
#endif
      {"/%2Fhome%2F..%2Fetc%2Fpasswd", std::nullopt},
      {"/%2Fhome%2Fop%2F..", std::nullopt},
      {"/%2Fhome%2Fop%5C..%5Cx", std::nullopt},
      {"/beep.wav", std::nullopt},
      {"/", std::nullopt},
      {"/%2Fa%00b", std::nullopt},
  };
  for (const auto& [url, expected] : cases) {
    auto path = asset_file_path(url);
    if (expected) {
      ASSERT_TRUE(path) << url;
      EXPECT_EQ(path->string(), *expected) << url;
    } else {
      EXPECT_FALSE(path) << url;
    }
  }
}

TEST(ParseRange, ReadsOneByteRangeAgainstTheFileSize) {
  struct Case {
    std::string header;
    std::uint64_t size;
    RangeVerdict verdict;
    std::uint64_t first, last;
  };
  // Worked cases on a 1000-byte file: "-100" gives 900-999, "-5000" is clamped to the whole file,
  // and a last byte past the end becomes 999; a start at or past the size is unsatisfiable.
  // Several ranges, a reversed range, another unit or spaces around "bytes" are ignored as Whole,
  // while spaces around the dash are accepted.
  const Case cases[] = {
      {"bytes=0-99", 1000, RangeVerdict::Part, 0, 99},
      {"bytes=10-", 1000, RangeVerdict::Part, 10, 999},
      {"bytes=-100", 1000, RangeVerdict::Part, 900, 999},
      {"bytes=-5000", 1000, RangeVerdict::Part, 0, 999},
      {"bytes=990-5000", 1000, RangeVerdict::Part, 990, 999},
      {" bytes = 5 - 6 ", 1000, RangeVerdict::Whole, 0, 0},
      {"bytes=5 - 6", 1000, RangeVerdict::Part, 5, 6},
      {"bytes=1000-", 1000, RangeVerdict::Unsatisfiable, 0, 0},
      {"bytes=-0", 1000, RangeVerdict::Unsatisfiable, 0, 0},
      {"bytes=0-", 0, RangeVerdict::Unsatisfiable, 0, 0},
      {"bytes=0-1,5-6", 1000, RangeVerdict::Whole, 0, 0},
      {"bytes=9-3", 1000, RangeVerdict::Whole, 0, 0},
      {"items=0-1", 1000, RangeVerdict::Whole, 0, 0},
      {"bytes=x-1", 1000, RangeVerdict::Whole, 0, 0},
  };
  for (const auto& c : cases) {
    ByteRange range;
    EXPECT_EQ(parse_range(c.header, c.size, range), c.verdict) << c.header;
    if (c.verdict == RangeVerdict::Part) {
      EXPECT_EQ(range.first, c.first) << c.header;
      EXPECT_EQ(range.last, c.last) << c.header;
    }
  }
}

class AssetRequestTest : public ::testing::Test {
 protected:
  AssetRequestTest() {
    // The pattern repeats only every 251 bytes, so a part taken from the wrong offset shows up as
    // a mismatch.
    for (int i = 0; i < 1000; ++i) bytes_ += static_cast<char>(i % 251);
    file_ = dir_ / "warn a:b\\c.wav";
    test::write_file(file_, bytes_);
    // The whole path, slashes included, is encoded as one component.
    url_ = "/" + encode_component(file_.string());
  }
  test::TempDir dir_;
  std::string bytes_;
  std::filesystem::path file_;
  std::string url_;
};

TEST_F(AssetRequestTest, AnswersTheWholeFileOrOnePart) {
  auto whole = answer_asset_request(url_, std::nullopt);
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(std::string(whole.body.begin(), whole.body.end()), bytes_);
  EXPECT_EQ(header(whole, "Content-Type"), "audio/wav");
  EXPECT_EQ(header(whole, "Access-Control-Allow-Origin"), "*");

  auto part = answer_asset_request(url_, "bytes=10-19");
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(std::string(part.body.begin(), part.body.end()), bytes_.substr(10, 10));
  // The last byte is inclusive: 10-19 is 10 bytes.
  EXPECT_EQ(header(part, "Content-Range"), "bytes 10-19/1000");
  EXPECT_EQ(header(part, "Content-Length"), "10");
  EXPECT_EQ(header(part, "Access-Control-Allow-Origin"), "*");

  auto tail = answer_asset_request(url_, "bytes=-3");
  // The last 3 of 1000 bytes are 997 through 999.
  EXPECT_EQ(header(tail, "Content-Range"), "bytes 997-999/1000");
}

TEST_F(AssetRequestTest, RefusesAndFailsWithEmptyBodiesThatStillCarryTheOriginHeader) {
  // This path climbs through ".." back into the same folder, so it names a real file, yet it must
  // still be refused with 403.
  std::string dotted =
      "/" + encode_component(dir_.path().string() + "/../" + dir_.path().filename().string() + "/" +
                             file_.filename().string());
  struct Case {
    std::string url;
    std::optional<std::string> range;
    int status;
  };
  const Case cases[] = {
      {dotted, std::nullopt, 403},
      {"/relative.wav", std::nullopt, 403},
      {url_, std::string("bytes=1000-"), 416},
      {"/" + encode_component((dir_ / "missing.wav").string()), std::nullopt, 404},
      {"/" + encode_component(dir_.path().string()), std::nullopt, 404},
  };
  for (const auto& c : cases) {
    auto answer = answer_asset_request(c.url, c.range);
    EXPECT_EQ(answer.status, c.status) << c.url;
    EXPECT_TRUE(answer.body.empty()) << c.url;
    EXPECT_EQ(header(answer, "Access-Control-Allow-Origin"), "*") << c.url;
  }
  EXPECT_EQ(header(answer_asset_request(url_, "bytes=1000-"), "Content-Range"), "bytes */1000");
}

TEST_F(AssetRequestTest, OneRangeAnswerCarriesAtMostTheCap) {
  // An open-ended range over a file longer than the cap returns exactly kMaxRangeBytes, and
  // Content-Range gives the cut end together with the full size.
  test::write_file(file_, std::string(kMaxRangeBytes + 10, 'a'));
  auto part = answer_asset_request(url_, "bytes=0-");
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.body.size(), kMaxRangeBytes);
  EXPECT_EQ(header(part, "Content-Range"), "bytes 0-" + std::to_string(kMaxRangeBytes - 1) + "/" +
                                               std::to_string(kMaxRangeBytes + 10));
}

}  // namespace
}  // namespace bryl::shell
