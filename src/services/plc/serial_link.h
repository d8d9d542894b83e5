// The serial port as the PLC protocols use it: the port list, port names as the system knows
// them, opening with a PlcConfig, sending a frame and collecting a reply until it is complete
// or its deadline has passed. Nothing here retries, and nothing here checks a reply's content.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.h"
#include "platform/serial_port.h"
#include "services/plc/plc_config_records.h"

namespace bryl {

// The port time-out that bounds every single read call.
inline constexpr std::chrono::milliseconds kSerialReadTimeout{200};

// Sorted by name in byte order.
Result<std::vector<SerialPortInfo>> list_serial_ports(
    const platform::SerialPortEnumerator& ports = platform::system_serial_ports());
std::string normalize_port_name(std::string_view text);
// A failing port list counts as absent and is written to the program log.
bool port_is_present(std::string_view name,
                     const platform::SerialPortEnumerator& ports = platform::system_serial_ports());
Result<std::unique_ptr<platform::SerialPort>> open_serial_port(
    const PlcConfig& config,
    const platform::SerialPortEnumerator& ports = platform::system_serial_ports());

// Drops what an earlier exchange left in the buffers, writes the frame and waits until it left.
Status send_frame(platform::SerialPort& port, std::string_view bytes);
// A reply that ends in STX ... ETX and two sum characters, a lone ACK or NAK, or four bytes.
// The deadline passing is no error: what has arrived is returned. A reply that grows past
// `longest_reply`, the most the protocol sends, and a read call's worth of stray bytes without
// ending fails: the line is flooding, and waiting out the deadline would gain nothing.
Result<std::string> read_plc_response(platform::SerialPort& port, std::uint64_t timeout_ms,
                                      std::size_t longest_reply);
// A reply of the expected length, or a five-byte exception reply; bounded as above.
Result<std::string> read_modbus_response(platform::SerialPort& port, std::uint64_t timeout_ms,
                                         std::size_t expected_length, std::size_t longest_reply);

}  // namespace bryl
