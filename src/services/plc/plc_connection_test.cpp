#include "services/plc/plc_connection_test.h"

#include <algorithm>

#include "services/plc/computer_link.h"
#include "services/plc/modbus_rtu.h"
#include "services/plc/plc_exchange.h"
#include "services/plc/plc_frame_text.h"
#include "services/plc/plc_io_snapshot.h"
#include "services/plc/plc_points.h"
#include "services/plc/serial_link.h"

namespace bryl {

namespace {

std::string connected_on(const PlcConfig& config) {
  return "Connected on " + config.port_name + " [" + plc_brand_display_name(config.brand) + "]";
}

Result<PlcTestResult> modbus_test(platform::SerialPort& port, const PlcConfig& config) {
  const auto count = static_cast<std::uint16_t>(plc_io_points(config.brand).inputs.size());
  BRYL_TRY(coils, modbus_read_coils(port, config, 0x4000, count));
  std::string first_eight;
  for (std::size_t i = 0; i < 8; ++i) first_eight += i < coils.size() && coils[i] ? '1' : '0';
  return PlcTestResult{true, connected_on(config) + " via Modbus RTU (RS232/USB-XC). Station " +
                                 std::to_string(modbus_station_address(config)) + ", X0 X7=[" +
                                 first_eight + "]."};
}

Result<PlcTestResult> computer_link_test(platform::SerialPort& port, const PlcConfig& config) {
  const std::string body = hex_digits(config.station_number, 2) + "FFPC" +
                           hex_digits(std::min<std::uint8_t>(config.message_wait, 15), 1);
  BRYL_TRY_STATUS(send_frame(port, computer_link_frame(config.use_crlf, config.sum_check, body)));
  BRYL_TRY(reply, read_plc_response(port, config.timeout_ms));
  if (reply.empty()) {
    return PlcTestResult{false, "No response from PLC on " + config.port_name +
                                    ". For CPU RS422 port use protocol Programming Port. For "
                                    "422-BD check D8120."};
  }
  if (reply.size() == 1 && reply[0] == kAck) {
    return PlcTestResult{false,
                         "Got ACK only this looks like the CPU programming port. Switch Protocol "
                         "to \"Programming Port\" and use 9600 7E1."};
  }
  if (reply[0] == kStx) {
    BRYL_TRY(data, computer_link_reply_data(reply));
    BRYL_TRY_STATUS(computer_link_ack(port, config.use_crlf, config.station_number));
    return PlcTestResult{true, connected_on(config) + " (Computer Link). PLC type code: " + data +
                                   ". Raw: " + frame_to_text(reply)};
  }
  if (reply[0] == kNak) return PlcTestResult{false, "PLC returned NAK: " + nak_error_text(reply)};
  return PlcTestResult{false, "Unexpected response: " + frame_to_text(reply)};
}

Result<PlcTestResult> programming_port_test(platform::SerialPort& port, const PlcConfig& config) {
  (void)enq_handshake(port, config.timeout_ms);
  BRYL_TRY(image, programming_port_read(port, config, 0x0080, 1));
  const auto byte = image.decoded.empty() ? 0 : static_cast<unsigned char>(image.decoded[0]);
  std::string bits;
  for (int n = 0; n < 8; ++n) bits += ((byte >> n) & 1) ? '1' : '0';
  return PlcTestResult{true, connected_on(config) + " (programming port). X0 X7 raw=0x" +
                                 hex_digits(byte, 2) + " [" + bits +
                                 "]. Frame: " + frame_to_text(image.raw_frame)};
}

}  // namespace

Result<PlcTestResult> plc_connection_test(const PlcConfig& config, const PlcPortAccess& access) {
  BRYL_TRY(prepared, prepared_plc_config(config));
  BRYL_TRY(port, open_held_serial_port(prepared, access));
  switch (plc_protocol_in_use(prepared)) {
    case PlcProtocol::ModbusRtu:
      return modbus_test(*port, prepared);
    case PlcProtocol::ComputerLink:
      return computer_link_test(*port, prepared);
    case PlcProtocol::ProgrammingPort:
      break;
  }
  return programming_port_test(*port, prepared);
}

}  // namespace bryl
