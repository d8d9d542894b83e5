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
      break;
  }
  return programming_port_backend();
}

AppError point_out_of_range(std::string_view point, std::string_view protocol,
                            std::string_view highest) {
  return AppError::message("I/O point " + std::string(point) + " is out of range for " +
                           std::string(protocol) + " (highest point " + std::string(highest) +
                           ").");
}

}  // namespace bryl
