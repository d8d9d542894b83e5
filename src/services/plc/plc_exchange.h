// One request to the PLC and its reply over an open port: the core that every protocol shares,
// and the protocol operations built on it. One attempt per call; the port stays open whatever
// the outcome, and its owner decides what a failure means for it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.h"
#include "platform/serial_port.h"
#include "services/plc/plc_protocol_backend.h"
#include "services/plc/programming_port.h"

namespace bryl {

// Sends the request and collects its reply by the request's completion rule.
Result<std::string> exchange_plc_request(platform::SerialPort& port, const PlcRequest& request);

// The states of a span of points, through the protocol the settings choose.
Result<std::vector<bool>> read_plc_points(platform::SerialPort& port, const PlcConfig& config,
                                          const PlcPointSpan& span);
Status force_plc_point(platform::SerialPort& port, const PlcConfig& config, const PlcPoint& point,
                       bool on);

Result<ProgrammingPortReply> programming_port_read(platform::SerialPort& port,
                                                   const PlcConfig& config, std::uint16_t address,
                                                   std::uint8_t count);
Status programming_port_force(platform::SerialPort& port, const PlcConfig& config,
                              std::string_view point_name, std::uint16_t address, bool on);
// ENQ wakes the programming port on a freshly opened line; whatever comes back is dropped.
Status enq_handshake(platform::SerialPort& port, std::uint64_t timeout_ms);
// Only an FX2N-14MR on its programming port wants the handshake; a failure is dropped.
void enq_handshake_if_needed(platform::SerialPort& port, const PlcConfig& config);

Result<std::vector<bool>> computer_link_read_bits(platform::SerialPort& port,
                                                  const PlcConfig& config,
                                                  std::string_view head_device, std::uint8_t count);
Status computer_link_write_bit(platform::SerialPort& port, const PlcConfig& config,
                               std::string_view device, bool on);
Status computer_link_ack(platform::SerialPort& port, bool use_crlf, std::uint8_t station_number);

Result<std::vector<bool>> modbus_read_coils(platform::SerialPort& port, const PlcConfig& config,
                                            std::uint16_t start, std::uint16_t quantity);
Status modbus_write_coil(platform::SerialPort& port, const PlcConfig& config, std::uint16_t coil,
                         bool on);

}  // namespace bryl
