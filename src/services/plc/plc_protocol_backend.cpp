/*
 * Chooses the protocol backend for a protocol value or for the settings, and builds two operator
 * sentences the backends share.
 */
#include "services/plc/plc_protocol_backend.h"

#include "services/plc/computer_link.h"
#include "services/plc/modbus_rtu.h"
#include "services/plc/programming_port.h"

namespace bryl {

const PlcProtocolBackend& plc_protocol_backend(PlcProtocol protocol) {
  switch (protocol) {
    case PlcProtocol::ComputerLink:
      return computer_link_backend();
    case PlcProtocol::ModbusRtu:
      return modbus_rtu_backend();
    case PlcProtocol::ProgrammingPort:
      // Falls through to the final return, so this value, and any value outside the three listed,
      // gets the programming-port backend.
      break;
  }
  return programming_port_backend();
}

const PlcProtocolBackend& plc_protocol_backend(const PlcConfig& config) {
  // A XinjeMitsubishi brand gets the Modbus RTU backend whatever config.protocol says.
  return plc_protocol_backend(plc_protocol_in_use(config));
}

AppError point_out_of_range(std::string_view point, std::string_view protocol,
                            std::string_view highest) {
  return AppError::message("I/O point " + std::string(point) + " is out of range for " +
                           std::string(protocol) + " (highest point " + std::string(highest) +
                           ").");
}

std::string plc_connected_on(const PlcConfig& config) {
  return "Connected on " + config.port_name + " [" + plc_brand_display_name(config.brand) + "]";
}

}  // namespace bryl
