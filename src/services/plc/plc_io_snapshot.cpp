#include "services/plc/plc_io_snapshot.h"

#include "services/plc/plc_config_validation.h"
#include "services/plc/plc_exchange.h"
#include "services/plc/plc_points.h"
#include "services/plc/serial_link.h"

namespace bryl {

namespace {

constexpr std::uint16_t kModbusInputCoils = 0x4000;
constexpr std::uint16_t kModbusOutputCoils = 0x4800;
constexpr std::uint16_t kProgrammingPortInputImage = 0x0080;
constexpr std::uint16_t kProgrammingPortOutputImage = 0x00A0;

struct ImageBits {
  std::vector<bool> inputs;
  std::vector<bool> outputs;
};

std::vector<bool> bits_of_byte(const std::string& decoded) {
  std::vector<bool> bits(8, false);
  if (decoded.empty()) return bits;
  const auto byte = static_cast<unsigned char>(decoded[0]);
  for (int n = 0; n < 8; ++n) bits[static_cast<std::size_t>(n)] = ((byte >> n) & 1) != 0;
  return bits;
}

Result<ImageBits> read_image_bits(platform::SerialPort& port, const PlcConfig& config,
                                  std::size_t input_count, std::size_t output_count) {
  switch (plc_protocol_in_use(config)) {
    case PlcProtocol::ModbusRtu: {
      BRYL_TRY(inputs, modbus_read_coils(port, config, kModbusInputCoils,
                                         static_cast<std::uint16_t>(input_count)));
      BRYL_TRY(outputs, modbus_read_coils(port, config, kModbusOutputCoils,
                                          static_cast<std::uint16_t>(output_count)));
      return ImageBits{std::move(inputs), std::move(outputs)};
    }
    case PlcProtocol::ComputerLink: {
      BRYL_TRY(inputs, computer_link_read_bits(port, config, "X0000", 8));
      BRYL_TRY(outputs, computer_link_read_bits(port, config, "Y0000", 6));
      return ImageBits{std::move(inputs), std::move(outputs)};
    }
    case PlcProtocol::ProgrammingPort:
      break;
  }
  (void)enq_handshake(port, config.timeout_ms);
  BRYL_TRY(inputs, programming_port_read(port, config, kProgrammingPortInputImage, 1));
  BRYL_TRY(outputs, programming_port_read(port, config, kProgrammingPortOutputImage, 1));
  return ImageBits{bits_of_byte(inputs.decoded), bits_of_byte(outputs.decoded)};
}

std::vector<PlcIoPoint> points_of(const std::vector<std::string>& names,
                                  const std::vector<bool>& bits) {
  std::vector<PlcIoPoint> points;
  points.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    points.push_back({names[i], i < bits.size() && bits[i]});
  }
  return points;
}

std::string joined_states(const std::vector<PlcIoPoint>& points) {
  std::string text;
  for (const auto& point : points) {
    if (!text.empty()) text += ' ';
    text += point.name + (point.on ? "=ON" : "=OFF");
  }
  return text;
}

}  // namespace

std::string io_raw_message(const std::vector<PlcIoPoint>& inputs,
                           const std::vector<PlcIoPoint>& outputs) {
  return "X: " + joined_states(inputs) + " | Y: " + joined_states(outputs);
}

Result<PlcConfig> prepared_plc_config(const PlcConfig& config) {
  PlcConfig copy = config;
  copy.port_name = normalize_port_name(config.port_name);
  BRYL_TRY_STATUS(validate_plc_config(copy));
  return copy;
}

Result<PlcIoSnapshot> read_io_snapshot(const PlcConfig& config, const PlcPortAccess& access) {
  BRYL_TRY(prepared, prepared_plc_config(config));
  BRYL_TRY(port, open_held_serial_port(prepared, access));
  const PlcIoPointNames names = plc_io_points(prepared.brand);
  BRYL_TRY(bits, read_image_bits(*port, prepared, names.inputs.size(), names.outputs.size()));
  PlcIoSnapshot snapshot;
  snapshot.inputs = points_of(names.inputs, bits.inputs);
  snapshot.outputs = points_of(names.outputs, bits.outputs);
  snapshot.raw_message = io_raw_message(snapshot.inputs, snapshot.outputs);
  return snapshot;
}

}  // namespace bryl
