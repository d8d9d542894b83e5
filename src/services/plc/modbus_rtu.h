// Modbus RTU: read coils (function 01) and write single coil (function 05), each request
// protected by CRC-16/MODBUS, and the judgement of the replies.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.h"
#include "services/plc/plc_protocol_backend.h"

namespace bryl {

// Reflected polynomial A001h from FFFFh, no final XOR.
std::uint16_t modbus_crc16(std::string_view bytes);
// Station 0 would be a broadcast, which no slave answers; it means station 1.
std::uint8_t modbus_station_address(const PlcConfig& config);

std::string modbus_read_coils_frame(std::uint8_t station, std::uint16_t start,
                                    std::uint16_t quantity);
std::string modbus_write_coil_frame(std::uint8_t station, std::uint16_t coil, bool on);
std::size_t modbus_read_reply_length(std::uint16_t quantity);
inline constexpr std::size_t kModbusWriteReplyLength = 8;

Result<std::vector<bool>> judge_modbus_read_coils(const PlcConfig& config, std::uint16_t quantity,
                                                  std::string_view reply);
Status judge_modbus_write_coil(const PlcConfig& config, std::uint16_t coil, std::string_view reply);

// X from coil 4000h, Y from 4800h, 2048 coils each: past them an X address would name a Y coil.
Result<std::uint16_t> modbus_coil_address(PlcPointKind kind, std::uint64_t position);

const PlcProtocolBackend& modbus_rtu_backend();

}  // namespace bryl
