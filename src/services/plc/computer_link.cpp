#include "services/plc/computer_link.h"

#include <algorithm>

#include "lib/text.h"
#include "services/plc/plc_frame_text.h"

namespace bryl {

namespace {

constexpr std::uint64_t kHighestDeviceNumber = 9999;
constexpr const char* kProtocolName = "the computer link";

std::string station_digits(std::uint8_t station_number) {
  return hex_digits(station_number, 2);
}

// The number after the letter, read as written (X07 and X+7 are 7); none past 65535.
std::optional<std::uint64_t> written_number(std::string_view name) {
  std::string_view digits = name.substr(1);
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 65535) return std::nullopt;
  }
  return value;
}

std::string device_text(char letter, std::uint64_t number) {
  std::string digits = std::to_string(number);
  return letter + std::string(digits.size() < 4 ? 4 - digits.size() : 0, '0') + digits;
}

class ComputerLinkBackend final : public PlcProtocolBackend {
 public:
  // A batch read of the most points the count digits carry: STX, station and PC number, one
  // character a point, ETX, the sum and CR LF.
  std::size_t longest_reply() const override { return 1 + 4 + 255 + 1 + 2 + 2; }

  Result<PlcRequest> read_request(const PlcConfig& config,
                                  const PlcPointSpan& span) const override {
    BRYL_TRY(head, head_device(span));
    BRYL_TRY_STATUS(check_count(span));
    return PlcRequest{computer_link_read_frame(config, head, static_cast<std::uint8_t>(span.count)),
                      {},
                      config.timeout_ms};
  }

  PlcReadJudgement judge_read(const PlcConfig& config, const PlcPointSpan& span,
                              std::string_view reply) const override {
    auto head = head_device(span);
    if (!head.ok()) return {std::nullopt, std::move(head).error()};
    return judge_computer_link_read(config, *head, static_cast<std::uint8_t>(span.count), reply);
  }

  Result<PlcRequest> force_request(const PlcConfig& config, const PlcPoint& point,
                                   bool on) const override {
    BRYL_TRY(device, computer_link_device(point));
    return PlcRequest{computer_link_write_frame(config, device, on), {}, config.timeout_ms};
  }

  Status judge_force(const PlcConfig&, const PlcPoint& point, bool,
                     std::string_view reply) const override {
    BRYL_TRY(device, computer_link_device(point));
    return judge_computer_link_write(device, reply);
  }

  Result<PlcRequest> test_request(const PlcConfig& config) const override {
    return PlcRequest{computer_link_type_frame(config), {}, config.timeout_ms};
  }

  PlcTestJudgement judge_test(const PlcConfig& config, std::string_view reply) const override {
    return judge_computer_link_type(config, reply);
  }

 private:
  static Result<std::string> head_device(const PlcPointSpan& span) {
    PlcPoint head{span.kind, span.first, plc_point_name(span.kind, span.first)};
    return computer_link_device(head);
  }
  static Status check_count(const PlcPointSpan& span) {
    // The count travels as two hexadecimal digits.
    if (span.count <= 0xFF) return ok_status();
    return AppError::message("A batch read on the computer link takes at most 255 points, not " +
                             std::to_string(span.count) + ".");
  }
};

}  // namespace

std::string computer_link_frame(bool use_crlf, bool sum_check, std::string_view body) {
  std::string frame(1, kEnq);
  frame += body;
  if (sum_check) frame += ascii_sum_check(body);
  if (use_crlf) frame += "\r\n";
  return frame;
}

std::string computer_link_body_head(const PlcConfig& config, std::string_view command) {
  return station_digits(config.station_number) + "FF" + std::string(command) +
         hex_digits(std::min<std::uint8_t>(config.message_wait, 15), 1);
}

std::string computer_link_read_frame(const PlcConfig& config, std::string_view head_device,
                                     std::uint8_t count) {
  return computer_link_frame(
      config.use_crlf, config.sum_check,
      computer_link_body_head(config, "BR") + std::string(head_device) + hex_digits(count, 2));
}

std::string computer_link_write_frame(const PlcConfig& config, std::string_view device, bool on) {
  return computer_link_frame(
      config.use_crlf, config.sum_check,
      computer_link_body_head(config, "BW") + std::string(device) + "01" + (on ? "1" : "0"));
}

std::string computer_link_type_frame(const PlcConfig& config) {
  return computer_link_frame(config.use_crlf, config.sum_check,
                             computer_link_body_head(config, "PC"));
}

std::string computer_link_ack_frame(bool use_crlf, std::uint8_t station_number) {
  // The acknowledgement never carries a sum check.
  std::string frame = std::string(1, kAck) + station_digits(station_number) + "FF";
  if (use_crlf) frame += "\r\n";
  return frame;
}

Result<std::string> computer_link_reply_data(std::string_view reply) {
  const auto etx = reply.find(kEtx);
  if (etx == std::string_view::npos) return AppError::message("Response missing ETX");
  if (etx < 5) return AppError::message("Response too short");
  return utf8_lossy(reply.substr(5, etx - 5));
}

std::vector<bool> bit_chars_to_bools(std::string_view data, std::size_t count) {
  std::vector<bool> bits;
  for (std::size_t i = 0; i < data.size() && bits.size() < count; ++i) {
    const auto c = static_cast<unsigned char>(data[i]);
    // One value per character: continuation bytes of a longer character add none.
    if ((c & 0xC0) == 0x80) continue;
    bits.push_back(c == '1');
  }
  return bits;
}

PlcReadJudgement judge_computer_link_read(const PlcConfig& config, std::string_view head_device,
                                          std::uint8_t count, std::string_view reply) {
  const std::string head(head_device);
  if (reply.empty()) {
    return {std::nullopt,
            AppError::message("No response reading " + head + " from " + config.port_name)};
  }
  if (reply.size() == 1 && reply[0] == kAck) {
    return {std::nullopt,
            AppError::message("Got ACK only switch Protocol to Programming Port (CPU RS422).")};
  }
  if (reply[0] == kStx) {
    auto data = computer_link_reply_data(reply);
    if (!data.ok()) return {std::nullopt, std::move(data).error()};
    PlcReadJudgement judgement;
    judgement.acknowledgement = computer_link_ack_frame(config.use_crlf, config.station_number);
    std::vector<bool> bits = bit_chars_to_bools(*data, count);
    if (bits.size() < count) {
      judgement.points = AppError::message("Incomplete bit data for " + head + ": got " +
                                           std::to_string(bits.size()) + " of " +
                                           std::to_string(count) + " points (" + *data + ")");
    } else {
      judgement.points = std::move(bits);
    }
    return judgement;
  }
  if (reply[0] == kNak) {
    return {std::nullopt,
            AppError::message("PLC NAK while reading " + head + ": " + nak_error_text(reply))};
  }
  return {std::nullopt,
          AppError::message("Unexpected response reading " + head + ": " + frame_to_text(reply))};
}

Status judge_computer_link_write(std::string_view device, std::string_view reply) {
  const std::string name(device);
  if (reply.empty()) {
    return AppError::message("No response writing " + name + " on Computer Link.");
  }
  if (reply[0] == kAck) return ok_status();
  if (reply[0] == kNak) {
    return AppError::message("PLC NAK writing " + name + ": " + nak_error_text(reply));
  }
  return AppError::message("Unexpected write response for " + name + ": " + frame_to_text(reply));
}

PlcTestJudgement judge_computer_link_type(const PlcConfig& config, std::string_view reply) {
  auto failed = [](std::string message) {
    return PlcTestJudgement{std::nullopt, PlcTestResult{false, std::move(message)}};
  };
  if (reply.empty()) {
    return failed("No response from PLC on " + config.port_name +
                  ". For CPU RS422 port use protocol Programming Port. For 422-BD check D8120.");
  }
  if (reply.size() == 1 && reply[0] == kAck) {
    return failed(
        "Got ACK only this looks like the CPU programming port. Switch Protocol to \"Programming "
        "Port\" and use 9600 7E1.");
  }
  if (reply[0] == kStx) {
    auto data = computer_link_reply_data(reply);
    if (!data.ok()) return {std::nullopt, std::move(data).error()};
    return {computer_link_ack_frame(config.use_crlf, config.station_number),
            PlcTestResult{true, plc_connected_on(config) + " (Computer Link). PLC type code: " +
                                    *data + ". Raw: " + frame_to_text(reply)}};
  }
  if (reply[0] == kNak) return failed("PLC returned NAK: " + nak_error_text(reply));
  return failed("Unexpected response: " + frame_to_text(reply));
}

Result<std::string> computer_link_device(const PlcPoint& point) {
  const auto number = written_number(point.name);
  if (!number) return AppError::message("Invalid I/O name '" + point.name + "'");
  const char letter = plc_point_letter(point.kind);
  if (*number > kHighestDeviceNumber) {
    return point_out_of_range(point.name, kProtocolName, std::string(1, letter) + "9997");
  }
  return device_text(letter, *number);
}

const PlcProtocolBackend& computer_link_backend() {
  static const ComputerLinkBackend backend;
  return backend;
}

}  // namespace bryl
