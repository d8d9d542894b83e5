#include "services/plc/modbus_rtu.h"

#include <array>

#include "services/plc/plc_frame_text.h"

namespace bryl {

namespace {

constexpr std::uint64_t kCoilsPerKind = 2048;
constexpr const char* kProtocolName = "Modbus RTU";
// The first coil of the X and of the Y points.
constexpr std::uint16_t kInputCoils = 0x4000;
constexpr std::uint16_t kOutputCoils = 0x4800;

constexpr std::array<std::uint16_t, 256> make_crc_table() {
  std::array<std::uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    std::uint16_t crc = static_cast<std::uint16_t>(i);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : (crc >> 1);
    }
    table[i] = crc;
  }
  return table;
}
constexpr auto kCrcTable = make_crc_table();

// The low byte of the CRC goes first, unlike every other 16-bit field of the frame.
std::string with_crc(std::string frame) {
  const std::uint16_t crc = modbus_crc16(frame);
  frame += static_cast<char>(crc & 0xFF);
  frame += static_cast<char>(crc >> 8);
  return frame;
}

std::uint8_t byte_at(std::string_view reply, std::size_t i) {
  return static_cast<std::uint8_t>(reply[i]);
}

bool is_exception(std::string_view reply) {
  return reply.size() >= 5 && (byte_at(reply, 1) & 0x80) != 0;
}

class ModbusRtuBackend final : public PlcProtocolBackend {
 public:
  // The most an RTU frame may hold.
  std::size_t longest_reply() const override { return 256; }

  Result<PlcRequest> read_request(const PlcConfig& config,
                                  const PlcPointSpan& span) const override {
    BRYL_TRY(start, modbus_coil_address(span.kind, span.first));
    if (span.count > 1) {
      BRYL_TRY_STATUS(modbus_coil_address(span.kind, span.first + span.count - 1));
    }
    const auto quantity = static_cast<std::uint16_t>(span.count);
    return PlcRequest{modbus_read_coils_frame(modbus_station_address(config), start, quantity),
                      {PlcReplyEnd::Kind::ModbusLength, modbus_read_reply_length(quantity)},
                      config.timeout_ms};
  }

  PlcReadJudgement judge_read(const PlcConfig& config, const PlcPointSpan& span,
                              std::string_view reply) const override {
    return {std::nullopt,
            judge_modbus_read_coils(config, static_cast<std::uint16_t>(span.count), reply)};
  }

  Result<PlcRequest> force_request(const PlcConfig& config, const PlcPoint& point,
                                   bool on) const override {
    BRYL_TRY(coil, modbus_coil_address(point.kind, point.position));
    return PlcRequest{modbus_write_coil_frame(modbus_station_address(config), coil, on),
                      {PlcReplyEnd::Kind::ModbusLength, kModbusWriteReplyLength},
                      config.timeout_ms};
  }

  Status judge_force(const PlcConfig& config, const PlcPoint& point, bool,
                     std::string_view reply) const override {
    BRYL_TRY(coil, modbus_coil_address(point.kind, point.position));
    return judge_modbus_write_coil(config, coil, reply);
  }

  Result<PlcRequest> test_request(const PlcConfig& config) const override {
    return read_request(config, test_span(config));
  }

  PlcTestJudgement judge_test(const PlcConfig& config, std::string_view reply) const override {
    PlcReadJudgement read = judge_read(config, test_span(config), reply);
    if (!read.points.ok()) return {std::nullopt, std::move(read.points).error()};
    std::string first_eight;
    for (std::size_t i = 0; i < 8; ++i) {
      first_eight += i < read.points->size() && (*read.points)[i] ? '1' : '0';
    }
    return {std::nullopt, PlcTestResult{true, plc_connected_on(config) +
                                                  " via Modbus RTU (RS232/USB-XC). Station " +
                                                  std::to_string(modbus_station_address(config)) +
                                                  ", X0 X7=[" + first_eight + "]."}};
  }

 private:
  // The connection test reads every input of the brand.
  static PlcPointSpan test_span(const PlcConfig& config) {
    return {PlcPointKind::Input, 0,
            static_cast<std::uint32_t>(plc_io_points(config.brand).inputs.size())};
  }
};

}  // namespace

std::uint16_t modbus_crc16(std::string_view bytes) {
  std::uint16_t crc = 0xFFFF;
  for (char c : bytes) {
    crc = static_cast<std::uint16_t>((crc >> 8) ^
                                     kCrcTable[(crc ^ static_cast<std::uint8_t>(c)) & 0xFF]);
  }
  return crc;
}

std::uint8_t modbus_station_address(const PlcConfig& config) {
  return config.station_number == 0 ? 1 : config.station_number;
}

std::string modbus_read_coils_frame(std::uint8_t station, std::uint16_t start,
                                    std::uint16_t quantity) {
  std::string frame;
  frame += static_cast<char>(station);
  frame += '\x01';
  frame += static_cast<char>(start >> 8);
  frame += static_cast<char>(start & 0xFF);
  frame += static_cast<char>(quantity >> 8);
  frame += static_cast<char>(quantity & 0xFF);
  return with_crc(std::move(frame));
}

std::string modbus_write_coil_frame(std::uint8_t station, std::uint16_t coil, bool on) {
  std::string frame;
  frame += static_cast<char>(station);
  frame += '\x05';
  frame += static_cast<char>(coil >> 8);
  frame += static_cast<char>(coil & 0xFF);
  frame += on ? '\xFF' : '\x00';
  frame += '\x00';
  return with_crc(std::move(frame));
}

std::size_t modbus_read_reply_length(std::uint16_t quantity) {
  return (static_cast<std::size_t>(quantity) + 7) / 8 + 5;
}

Result<std::vector<bool>> judge_modbus_read_coils(const PlcConfig& config, std::uint16_t quantity,
                                                  std::string_view reply) {
  const std::uint8_t station = modbus_station_address(config);
  const std::size_t expected = modbus_read_reply_length(quantity);
  if (reply.empty()) {
    return AppError::message("No Modbus response on " + config.port_name +
                             ". USB-XC is RS232 use 19200 8E1, station 1, protocol Modbus RTU. "
                             "Close XCPPro if it holds the COM port.");
  }
  // An exception is shorter than a normal reply, so it is told apart before the length.
  if (is_exception(reply)) {
    return AppError::message("Modbus exception from station " + std::to_string(station) +
                             ": code " + std::to_string(byte_at(reply, 2)) + " (" +
                             frame_to_text(reply) + ")");
  }
  if (reply.size() < expected) {
    return AppError::message("Incomplete Modbus response (got " + std::to_string(reply.size()) +
                             " bytes, need " + std::to_string(expected) +
                             "): " + frame_to_text(reply));
  }
  const std::string_view body = reply.substr(0, reply.size() - 2);
  const auto received = static_cast<std::uint16_t>(byte_at(reply, reply.size() - 2) |
                                                   (byte_at(reply, reply.size() - 1) << 8));
  const std::uint16_t computed = modbus_crc16(body);
  if (received != computed) {
    return AppError::message("Modbus CRC mismatch (got " + hex_digits(received, 4) + ", expect " +
                             hex_digits(computed, 4) + "): " + frame_to_text(reply));
  }
  if (byte_at(reply, 0) != station || byte_at(reply, 1) != 0x01) {
    return AppError::message("Unexpected Modbus header: " + frame_to_text(reply));
  }
  const std::size_t byte_count = byte_at(reply, 2);
  if (reply.size() < byte_count + 5) {
    return AppError::message("Modbus byte count does not match frame length");
  }
  std::vector<bool> coils(quantity, false);
  for (std::size_t i = 0; i < quantity && i / 8 < byte_count; ++i) {
    coils[i] = ((byte_at(reply, 3 + i / 8) >> (i % 8)) & 1) != 0;
  }
  return coils;
}

Status judge_modbus_write_coil(const PlcConfig& config, std::uint16_t coil,
                               std::string_view reply) {
  if (reply.empty()) {
    return AppError::message("No Modbus response writing coil 0x" + hex_digits(coil, 4) + " on " +
                             config.port_name + ".");
  }
  if (is_exception(reply)) {
    return AppError::message("Modbus exception writing coil: code " +
                             std::to_string(byte_at(reply, 2)));
  }
  // The echo is not compared with the request.
  return ok_status();
}

Result<std::uint16_t> modbus_coil_address(PlcPointKind kind, std::uint64_t position) {
  if (position >= kCoilsPerKind) {
    return point_out_of_range(plc_point_name(kind, position), kProtocolName,
                              plc_point_name(kind, kCoilsPerKind - 1));
  }
  const std::uint16_t base = kind == PlcPointKind::Input ? kInputCoils : kOutputCoils;
  return static_cast<std::uint16_t>(base + position);
}

const PlcProtocolBackend& modbus_rtu_backend() {
  static const ModbusRtuBackend backend;
  return backend;
}

}  // namespace bryl
