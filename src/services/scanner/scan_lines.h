// Turning the code reader's byte stream into scanned lines: UTF-8 decoding that keeps a character
// split between two reads whole, and the cutting of lines at CR or LF with a bound on the text
// that waits for its line end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace bryl {

inline constexpr std::size_t kPendingScanLimit = 64 * 1024;

// Decodes one read after another; invalid sequences become U+FFFD.
class Utf8StreamDecoder {
 public:
  std::string decode(std::string_view bytes);

 private:
  // The start of a character whose remaining bytes have not arrived yet.
  std::string carry_;
};

struct CutLines {
  std::vector<std::string> lines;  // complete, trimmed, non-empty, in order
  bool started_dropping = false;   // this text pushed a line past the bound
};

class ScanLineBuffer {
 public:
  explicit ScanLineBuffer(std::size_t limit = kPendingScanLimit) : limit_(limit) {}

  CutLines append(std::string_view text);
  const std::string& pending() const { return pending_; }

 private:
  std::size_t limit_;
  std::string pending_;
  // Past the bound: text is thrown away until the next line end, which ends the kept part.
  bool dropping_ = false;
};

}  // namespace bryl
