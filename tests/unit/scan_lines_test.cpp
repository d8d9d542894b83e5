/*
 * Tests that split raw reads into scanned lines the way the listener does: each read goes through
 * a Utf8StreamDecoder that lives across reads, then into a ScanLineBuffer whose append returns the
 * completed lines and whether it started dropping. The cut helper runs that path and collects the
 * lines, the drop starts and the text still pending. A table covers line ends, blanks, trimming
 * and decoding. Further tests check that text with no line end stays capped at the limit, and that
 * a large burst fed in 1024-byte slices comes out whole and in order.
 */
#include <gtest/gtest.h>

#include "services/scanner/scan_lines.h"

namespace bryl {
namespace {

using Lines = std::vector<std::string>;

// Every read goes through the decoder and the line buffer, as the listener does it.
struct Cut {
  Lines lines;
  std::string pending;
  int drops = 0;
};
// A fresh decoder and buffer for each call, so every case starts with nothing pending and no
// character half read.
Cut cut(const std::vector<std::string>& reads, std::size_t limit = kPendingScanLimit) {
  Utf8StreamDecoder decoder;
  ScanLineBuffer buffer(limit);
  Cut out;
  for (const auto& read : reads) {
    auto c = buffer.append(decoder.decode(read));
    out.lines.insert(out.lines.end(), c.lines.begin(), c.lines.end());
    // Counts the reads whose result started dropping; the tests expect exactly one for an overlong
    // line, however many reads it spans.
    out.drops += c.started_dropping ? 1 : 0;
  }
  out.pending = buffer.pending();
  return out;
}

TEST(ScanLines, LineTable) {
  struct Case {
    const char* what;
    std::vector<std::string> reads;
    Lines lines;
    std::string pending;
  };
  // Each case gives the reads, the complete lines expected, and what stays pending at the end; no
  // case may start dropping.
  const Case cases[] = {
      {"CR", {"ABC\r"}, {"ABC"}, ""},
      {"LF", {"ABC\n"}, {"ABC"}, ""},
      {"CRLF, the LF skipped", {"ABC\r\n"}, {"ABC"}, ""},
      {"two lines in one read", {"ABC\r\nDEF\r\n"}, {"ABC", "DEF"}, ""},
      {"a line split across reads", {"AB", "C", "\r"}, {"ABC"}, ""},
      {"LF only: the last stays pending", {"A\nB\nC"}, {"A", "B"}, "C"},
      {"a later CR wins over an earlier LF", {"A\nB\r"}, {"A\nB"}, ""},
      {"blank lines give nothing", {"\r\r\r", "   \r"}, {}, ""},
      {"blanks around a code go", {"  X1  \r"}, {"X1"}, ""},
      {"many LFs after a CR are skipped", {"A\r\n\n\nB\r"}, {"A", "B"}, ""},
      {"a CR after LFs is a line end of its own", {"A\r\n\rB\r"}, {"A", "B"}, ""},
      {"invalid UTF-8 becomes U+FFFD",
       {"A\xFF"
        "B\r"},
       {"A\xEF\xBF\xBD"
        "B"},
       ""},
      {"a character split across reads stays whole", {"\xE0\xB8", "\x81\r"}, {"\xE0\xB8\x81"}, ""},
      {"a split then broken character is replaced",
       {"\xE0\xB8", "Z\r"},
       {"\xEF\xBF\xBD\xEF\xBF\xBDZ"},
       ""},
      {"NUL bytes are kept", {std::string("\0AB\0\r", 5)}, {std::string("\0AB\0", 4)}, ""},
  };
  // The case name is printed with any failure, so a broken row can be found in the table.
  for (const Case& c : cases) {
    auto got = cut(c.reads);
    EXPECT_EQ(got.lines, c.lines) << c.what;
    EXPECT_EQ(got.pending, c.pending) << c.what;
    EXPECT_EQ(got.drops, 0) << c.what;
  }
}

TEST(ScanLines, TextWithoutALineEndStaysBounded) {
  // 1024 reads of 1024 bytes make 1,048,576 bytes with no line end; only kPendingScanLimit of them
  // are kept.
  std::vector<std::string> reads(1024, std::string(1024, 'x'));  // 1 MiB, no line end
  auto endless = cut(reads);
  EXPECT_TRUE(endless.lines.empty());
  EXPECT_EQ(endless.pending.size(), kPendingScanLimit);
  EXPECT_EQ(endless.drops, 1) << "one log line per overlong line";

  // The line end ends the kept part; what follows is read as usual.
  reads.push_back("tail\rNEXT\r");
  // The CR ends the cut line, which comes out as exactly the kept x's; "tail" is dropped with the
  // overflow, and NEXT is a line of its own.
  auto ended = cut(reads);
  ASSERT_EQ(ended.lines.size(), 2u);
  EXPECT_EQ(ended.lines[0], std::string(kPendingScanLimit, 'x'));
  EXPECT_EQ(ended.lines[1], "NEXT");
  EXPECT_EQ(ended.pending, "");

  // Whichever line end closes the cut line, the lines after it arrive, also when a CR comes
  // later in the same read (a CR there must not reach back past the LF).
  struct Ending {
    const char* what;
    std::string read;
    Lines after;
  };
  // Each entry replaces the final read; the first line is always the cut line, and `after` lists
  // what follows it.
  const Ending endings[] = {
      {"LF, then a CR line", "tail\nNEXT\r", {"NEXT"}},
      {"LF LF, then a CR line", "tail\n\nNEXT\rLAST\r", {"NEXT", "LAST"}},
      {"LF, then CR LF lines", "tail\nNEXT\r\nLAST\r\n", {"NEXT", "LAST"}},
      {"CR, then an LF line", "tail\rNEXT\n", {"NEXT"}},
      {"LF, then a line still open", "tail\nNEX", {}},
  };
  for (const Ending& e : endings) {
    auto over = reads;
    over.back() = e.read;
    auto got = cut(over);
    ASSERT_FALSE(got.lines.empty()) << e.what;
    EXPECT_EQ(got.lines[0], std::string(kPendingScanLimit, 'x')) << e.what;
    EXPECT_EQ(Lines(got.lines.begin() + 1, got.lines.end()), e.after) << e.what;
    EXPECT_EQ(got.drops, 1) << e.what;
  }
  // With a limit of 10, the first 10 of the 20 x's are kept; "tail\n" arrives in a later read and
  // still closes that cut line.
  auto split = cut({std::string(20, 'x'), "tail\n", "NEXT\r"}, 10);
  EXPECT_EQ(split.lines, (Lines{std::string(10, 'x'), "NEXT"}))
      << "the line end in a read of its own";
  auto open = cut({std::string(20, 'x'), "tail\nNEX"}, 10);
  EXPECT_EQ(open.pending, "NEX");

  // The cut never splits a character.
  auto thai = cut({std::string(9, 'a') + "\xE0\xB8\x81\xE0\xB8\x81", "\r"}, 10);
  ASSERT_EQ(thai.lines.size(), 1u);
  EXPECT_EQ(thai.lines[0], std::string(9, 'a'));
}

TEST(ScanLines, TenThousandLinesInOneBurst) {
  std::string burst;
  // Each line is "CODEn\r\n", so 1024-byte slices split both lines and CR LF pairs across reads.
  for (int i = 0; i < 10000; ++i) burst += "CODE" + std::to_string(i) + "\r\n";
  Utf8StreamDecoder decoder;
  ScanLineBuffer buffer;
  Lines lines;
  for (std::size_t at = 0; at < burst.size(); at += 1024) {
    auto c = buffer.append(decoder.decode(std::string_view(burst).substr(at, 1024)));
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
  }
  ASSERT_EQ(lines.size(), 10000u);
  // ASSERT stops at the first wrong line rather than reporting thousands of failures.
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(lines[i], "CODE" + std::to_string(i));
}

}  // namespace
}  // namespace bryl
