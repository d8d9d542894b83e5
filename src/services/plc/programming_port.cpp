/*
 * Builds and judges FX programming-port frames. A read asks for whole image bytes starting at the
 * byte that holds the first point, and its judge picks each point's bit back out of the decoded
 * bytes. A force sets or clears one bit device at its own address. ProgrammingPortBackend plugs
 * these into PlcProtocolBackend: reads and the connection test wait the configured timeout, while
 * the wake ENQ and forces wait at most kProgrammingPortShortWaitMs. None of its judgements carries
 * an acknowledgement.
 */
#include "services/plc/programming_port.h"

#include <algorithm>

#include "lib/text.h"
#include "services/plc/plc_frame_text.h"

namespace bryl {

namespace {

// Positions 0..255 per kind; both image and force addresses refuse anything past this.
constexpr std::uint64_t kPointsPerKind = 256;
constexpr const char* kProtocolName = "the programming port";
// Device memory: the X and Y image bytes, eight points a byte, and the force addresses of
// single points.
constexpr std::uint16_t kInputImage = 0x0080;
constexpr std::uint16_t kOutputImage = 0x00A0;
constexpr std::uint16_t kInputForce = 0x0400;
constexpr std::uint16_t kOutputForce = 0x0500;
// The connection test reads the X0 to X7 image byte.
constexpr PlcPointSpan kTestSpan{PlcPointKind::Input, 0, 8};

// STX, then the text and its sum; the sum covers everything after the STX up to the ETX.
std::string framed(const std::string& text) {
  return std::string(1, kStx) + text + ascii_sum_check(text);
}

// Example: Input position 256 is refused as "X320", with the highest named as position 255,
// "X317".
Status check_reach(PlcPointKind kind, std::uint64_t position) {
  if (position < kPointsPerKind) return ok_status();
  return point_out_of_range(plc_point_name(kind, position), kProtocolName,
                            plc_point_name(kind, kPointsPerKind - 1));
}

class ProgrammingPortBackend final : public PlcProtocolBackend {
 public:
  // A read of the most bytes a request can ask for: STX, two hex digits a byte, ETX, the sum.
  std::size_t longest_reply() const override { return 1 + 2 * 255 + 1 + 2; }

  // ENQ wakes the programming port on a freshly opened line.
  std::optional<PlcRequest> wake_request(const PlcConfig& config) const override {
    // A lone ENQ with the default reply end (control frame) and the shorter of the two waits.
    return PlcRequest{
        std::string(1, kEnq), {}, std::min(config.timeout_ms, kProgrammingPortShortWaitMs)};
  }

  Result<PlcRequest> read_request(const PlcConfig& config,
                                  const PlcPointSpan& span) const override {
    // A count of 0 is treated as 1 when locating the last point. Only the last point is
    // range-checked, since it is never below the first.
    const std::uint64_t last = span.first + std::max<std::uint32_t>(span.count, 1) - 1;
    BRYL_TRY_STATUS(check_reach(span.kind, last));
    BRYL_TRY(address, programming_port_image_address(span.kind, span.first));
    // Example: first 3, count 10 gives last 12 and 12/8 - 3/8 + 1 = 2 bytes. A last point of at
    // most 255 keeps this at 32 or less, so it fits in uint8.
    const auto bytes = static_cast<std::uint8_t>(last / 8 - span.first / 8 + 1);
    return PlcRequest{programming_port_read_frame(address, bytes), {}, config.timeout_ms};
  }

  PlcReadJudgement judge_read(const PlcConfig& config, const PlcPointSpan& span,
                              std::string_view reply) const override {
    // Computed the same way as in read_request, so the judge expects exactly the byte count that
    // was asked for.
    const std::uint64_t last = span.first + std::max<std::uint32_t>(span.count, 1) - 1;
    const auto bytes = static_cast<std::uint8_t>(last / 8 - span.first / 8 + 1);
    auto read = judge_programming_port_read(config.port_name, bytes, reply);
    if (!read.ok()) return {std::nullopt, std::move(read).error()};
    std::vector<bool> points;
    // Uses span.count as given, so a count of 0 yields no points even though one byte was
    // requested.
    for (std::uint64_t p = span.first; p < span.first + span.count; ++p) {
      // The byte index is relative to the first requested byte: with first 3, point 12 is byte 1,
      // bit 4.
      const auto byte = static_cast<unsigned char>(read->decoded[p / 8 - span.first / 8]);
      points.push_back(((byte >> (p % 8)) & 1) != 0);
    }
    return {std::nullopt, std::move(points)};
  }

  Result<PlcRequest> force_request(const PlcConfig& config, const PlcPoint& point,
                                   bool on) const override {
    BRYL_TRY(address, programming_port_force_address(point));
    return PlcRequest{programming_port_force_frame(address, on),
                      {},
                      std::min(config.timeout_ms, kProgrammingPortShortWaitMs)};
  }

  Status judge_force(const PlcConfig&, const PlcPoint& point, bool on,
                     std::string_view reply) const override {
    return judge_programming_port_force(point.name, on, reply);
  }

  Result<PlcRequest> test_request(const PlcConfig& config) const override {
    // One image byte at 0x0080, holding X0 to X7.
    return read_request(config, kTestSpan);
  }

  PlcTestJudgement judge_test(const PlcConfig& config, std::string_view reply) const override {
    PlcReadJudgement read = judge_read(config, kTestSpan, reply);
    if (!read.points.ok()) return {std::nullopt, std::move(read.points).error()};
    unsigned byte = 0;
    std::string bits;
    for (std::size_t n = 0; n < read.points->size(); ++n) {
      const bool on = (*read.points)[n];
      // Bit n of the byte comes from point n. The bits string lists X0 first, so X0 and X2 ON give
      // raw=0x05 and [10100000].
      byte |= (on ? 1u : 0u) << n;
      bits += on ? '1' : '0';
    }
    // Success is true whenever the reply decoded; a reply that fails to decode is returned as an
    // error, not as success false.
    return {std::nullopt,
            PlcTestResult{true, plc_connected_on(config) + " (programming port). X0 X7 raw=0x" +
                                    hex_digits(byte, 2) + " [" + bits +
                                    "]. Frame: " + frame_to_text(reply)}};
  }
};

}  // namespace

std::string programming_port_read_frame(std::uint16_t address, std::uint8_t count) {
  // Example: address 0x0080, count 1 gives text "0" "0080" "01" ETX, then the STX prefix and the
  // sum.
  return framed("0" + hex_digits(address, 4) + hex_digits(count, 2) + kEtx);
}

std::string programming_port_force_frame(std::uint16_t address, bool on) {
  // The force command names its address low byte first.
  return framed(std::string(on ? "7" : "8") + hex_digits(address & 0xFF, 2) +
                hex_digits(address >> 8, 2) + kEtx);
}

Result<ProgrammingPortReply> judge_programming_port_read(std::string_view port_name,
                                                         std::uint8_t count,
                                                         std::string_view reply) {
  // An empty reply means the PLC did not answer within the wait.
  if (reply.empty()) {
    return AppError::message("No response from programming port on " + std::string(port_name) +
                             ". Use 9600 7E1 and confirm RS422 cable.");
  }
  if (reply[0] == kStx) {
    // Searches from index 1, so the data is everything between STX and the first ETX. The sum
    // bytes after the ETX are not checked here.
    const auto etx = reply.find(kEtx, 1);
    if (etx == std::string_view::npos) return AppError::message("Response missing ETX");
    const std::string text = utf8_lossy(reply.substr(1, etx - 1));
    BRYL_TRY(decoded, decode_hex_text(text));
    // More bytes than requested are accepted; only fewer are refused.
    if (decoded.size() < count) {
      return AppError::message("Incomplete data: expected " + std::to_string(count) +
                               " byte(s), got " + std::to_string(decoded.size()) + " (" + text +
                               ")");
    }
    return ProgrammingPortReply{std::move(decoded), std::string(reply)};
  }
  // A lone ACK is a handshake reply carrying no data.
  if (reply.size() == 1 && reply[0] == kAck) {
    return AppError::message(
        "PLC returned ACK only (handshake). Retry Test Connection, or confirm protocol is "
        "Programming Port and serial is 9600 7E1.");
  }
  if (reply[0] == kNak) {
    return AppError::message("PLC NAK on programming port: " + frame_to_text(reply));
  }
  return AppError::message("Unexpected programming-port response: " + frame_to_text(reply));
}

Status judge_programming_port_force(std::string_view point_name, bool on, std::string_view reply) {
  const std::string point(point_name);
  if (reply.empty()) {
    return AppError::message("No response forcing " + point + (on ? " ON" : " OFF") +
                             " on programming port.");
  }
  // Any reply that starts with STX or ACK counts as done; the rest of it is not inspected.
  if (reply[0] == kStx || reply[0] == kAck) return ok_status();
  if (reply[0] == kNak) {
    return AppError::message("PLC NAK forcing " + point + ": " + frame_to_text(reply));
  }
  return AppError::message("Unexpected force response for " + point + ": " + frame_to_text(reply));
}

Result<std::string> decode_hex_text(std::string_view text) {
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string digits;
  for (char c : text) {
    // Characters that are not hex digits are dropped first, so "0A 1F" decodes to the two bytes
    // 0x0A and 0x1F.
    if (nibble(c) >= 0) digits += c;
  }
  // An odd digit count is refused, and the error quotes the text as handed in.
  if (digits.size() % 2) {
    return AppError::message("Odd-length hex data: " + std::string(text));
  }
  std::string bytes;
  bytes.reserve(digits.size() / 2);
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    bytes += static_cast<char>(nibble(digits[i]) * 16 + nibble(digits[i + 1]));
  }
  return bytes;
}

Result<std::uint16_t> programming_port_image_address(PlcPointKind kind, std::uint64_t position) {
  BRYL_TRY_STATUS(check_reach(kind, position));
  const std::uint16_t base = kind == PlcPointKind::Input ? kInputImage : kOutputImage;
  // One image byte per eight points: X position 13 is at 0x0080 + 1 = 0x0081.
  return static_cast<std::uint16_t>(base + position / 8);
}

Result<std::uint16_t> programming_port_force_address(const PlcPoint& point) {
  if (point.position >= kPointsPerKind) {
    return point_out_of_range(point.name, kProtocolName,
                              plc_point_name(point.kind, kPointsPerKind - 1));
  }
  const std::uint16_t base = point.kind == PlcPointKind::Input ? kInputForce : kOutputForce;
  // One force address per point: Y position 16 is at 0x0500 + 16 = 0x0510.
  return static_cast<std::uint16_t>(base + point.position);
}

const PlcProtocolBackend& programming_port_backend() {
  // Built once on first call and then shared by every caller.
  static const ProgrammingPortBackend backend;
  return backend;
}

}  // namespace bryl
