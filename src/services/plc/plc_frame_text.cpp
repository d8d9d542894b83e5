/*
 * Renders PLC frames as readable tokens for messages, and builds the hex digits and byte-sum check
 * used in frame text. Control bytes get their names, printable ASCII shows as itself and any other
 * byte shows as \xHH.
 */
#include "services/plc/plc_frame_text.h"

#include "lib/text.h"

namespace bryl {

std::string frame_byte_text(unsigned char byte) {
  switch (byte) {
    case 0x02:
      return "STX";
    case 0x03:
      return "ETX";
    case 0x05:
      return "ENQ";
    case 0x06:
      return "ACK";
    case 0x0A:
      return "LF";
    case 0x0D:
      return "CR";
    case 0x15:
      return "NAK";
    default:
      break;
  }
  if (byte >= 0x20 && byte <= 0x7E) return std::string(1, static_cast<char>(byte));
  // For example, byte 0x1B becomes "\x1B".
  return "\\x" + hex_digits(byte, 2);
}

std::vector<std::string> frame_tokens(std::string_view bytes) {
  std::vector<std::string> tokens;
  tokens.reserve(bytes.size());
  for (char c : bytes) tokens.push_back(frame_byte_text(static_cast<unsigned char>(c)));
  return tokens;
}

std::string frame_to_text(std::string_view bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) text += ' ';
    text += frame_byte_text(static_cast<unsigned char>(bytes[i]));
  }
  return text;
}

std::string nak_error_text(std::string_view reply) {
  // Positions 5 and 6 exist only from seven bytes on; a shorter reply is shown as its frame text
  // alone.
  if (reply.size() < 7) return frame_to_text(reply);
  return "error code " + utf8_lossy(reply.substr(5, 2)) + " (" + frame_to_text(reply) + ")";
}

std::string hex_digits(std::uint64_t value, int digits) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The loop runs while value bits remain or the width is short, so wider values are never cut
  // off: (0x1A5, 2) gives "1A5", while (0, 2) gives "00".
  while (value || static_cast<int>(out.size()) < digits) {
    out.insert(out.begin(), kHex[value & 0xF]);
    value >>= 4;
  }
  return out;
}

std::string ascii_sum_check(std::string_view bytes) {
  unsigned sum = 0;
  for (char c : bytes) sum += static_cast<unsigned char>(c);
  // The sum is masked to one byte, so the result is always two digits: "AB" sums 0x41 + 0x42 =
  // 0x83, giving "83".
  return hex_digits(sum & 0xFF, 2);
}

}  // namespace bryl
