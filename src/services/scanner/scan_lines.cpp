#include "services/scanner/scan_lines.h"

#include "lib/text.h"

namespace bryl {

namespace {

bool continuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// How many bytes the character starting with `lead` has, 0 for a byte that cannot start one.
std::size_t expected_length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Whether `tail` can still become a valid character once more bytes arrive.
bool is_valid_prefix(std::string_view tail) {
  const auto lead = static_cast<unsigned char>(tail[0]);
  const std::size_t need = expected_length(lead);
  if (need == 0 || tail.size() >= need) return false;
  for (std::size_t i = 1; i < tail.size(); ++i) {
    if (!continuation(static_cast<unsigned char>(tail[i]))) return false;
  }
  if (tail.size() >= 2) {
    const auto second = static_cast<unsigned char>(tail[1]);
    if (lead == 0xE0 && second < 0xA0) return false;
    if (lead == 0xED && second > 0x9F) return false;
    if (lead == 0xF0 && second < 0x90) return false;
    if (lead == 0xF4 && second > 0x8F) return false;
  }
  return true;
}

std::size_t first_line_end(std::string_view text) {
  // A CR anywhere wins over an earlier LF.
  const std::size_t cr = text.find('\r');
  return cr != std::string_view::npos ? cr : text.find('\n');
}

// The longest start of `text` of at most `limit` bytes that does not split a character.
std::size_t boundary_at_most(std::string_view text, std::size_t limit) {
  std::size_t cut = std::min(limit, text.size());
  while (cut > 0 && cut < text.size() && continuation(static_cast<unsigned char>(text[cut]))) --cut;
  return cut;
}

}  // namespace

std::string Utf8StreamDecoder::decode(std::string_view bytes) {
  std::string joined = carry_;
  joined.append(bytes);
  carry_.clear();
  const std::size_t from = joined.size() > 3 ? joined.size() - 3 : 0;
  for (std::size_t i = joined.size(); i-- > from;) {
    if (continuation(static_cast<unsigned char>(joined[i]))) continue;
    if (is_valid_prefix(std::string_view(joined).substr(i))) {
      carry_ = joined.substr(i);
      joined.resize(i);
    }
    break;
  }
  return utf8_lossy(joined);
}

CutLines ScanLineBuffer::append(std::string_view text) {
  CutLines out;
  if (dropping_) {
    // The cut line ends at its first line end of either kind: a CR further on belongs to the
    // lines after it, not to the dropped text.
    const std::size_t end = text.find_first_of("\r\n");
    if (end == std::string_view::npos) return out;
    dropping_ = false;
    std::string kept = trim_unicode(pending_);
    pending_.clear();
    if (!kept.empty()) out.lines.push_back(std::move(kept));
    text.remove_prefix(end + 1);
    while (!text.empty() && text.front() == '\n') text.remove_prefix(1);
  }
  pending_.append(text);
  std::size_t start = 0;
  for (;;) {
    const std::string_view rest = std::string_view(pending_).substr(start);
    const std::size_t end = first_line_end(rest);
    if (end == std::string_view::npos) break;
    std::string line = trim_unicode(rest.substr(0, end));
    start += end + 1;
    while (start < pending_.size() && pending_[start] == '\n') ++start;
    if (!line.empty()) out.lines.push_back(std::move(line));
  }
  pending_.erase(0, start);
  if (pending_.size() > limit_) {
    pending_.resize(boundary_at_most(pending_, limit_));
    dropping_ = true;
    out.started_dropping = true;
  }
  return out;
}

}  // namespace bryl
