// The control bytes of the PLC protocols and the one text form of a frame used in messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bryl {

inline constexpr char kStx = 0x02;
inline constexpr char kEtx = 0x03;
inline constexpr char kEnq = 0x05;
inline constexpr char kAck = 0x06;
inline constexpr char kLf = 0x0A;
inline constexpr char kCr = 0x0D;
inline constexpr char kNak = 0x15;

// STX, ETX, ... for control bytes, the character for printable ASCII, else \xHH.
std::string frame_byte_text(unsigned char byte);
std::vector<std::string> frame_tokens(std::string_view bytes);
// The tokens joined by single blanks.
std::string frame_to_text(std::string_view bytes);
// A computer-link NAK carries its error code at positions 5 and 6; shorter replies show alone.
std::string nak_error_text(std::string_view reply);

// Upper-case hexadecimal, zero-padded to `digits`.
std::string hex_digits(std::uint64_t value, int digits);
// The byte sum modulo 256 as two upper-case hexadecimal digits.
std::string ascii_sum_check(std::string_view bytes);

}  // namespace bryl
