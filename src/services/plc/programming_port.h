// The FX programming port: ASCII frames STX command fields ETX sum that read bytes of device
// memory or force one bit device, and the judgement of the PLC's replies.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/result.h"
#include "services/plc/plc_protocol_backend.h"

namespace bryl {

struct ProgrammingPortReply {
  std::string decoded;    // every byte of the reply's hexadecimal data
  std::string raw_frame;  // the reply exactly as received
};

// A force or a handshake never waits longer than this for its reply.
inline constexpr std::uint64_t kProgrammingPortShortWaitMs = 800;

std::string programming_port_read_frame(std::uint16_t address, std::uint8_t count);
std::string programming_port_force_frame(std::uint16_t address, bool on);

Result<ProgrammingPortReply> judge_programming_port_read(std::string_view port_name,
                                                         std::uint8_t count,
                                                         std::string_view reply);
Status judge_programming_port_force(std::string_view point_name, bool on, std::string_view reply);

// Pairs of hexadecimal digits; every other character is dropped first.
Result<std::string> decode_hex_text(std::string_view text);

// The image byte that holds a point, and a point's force address. Each kind has 256 points:
// past them the X addresses run into the Y block.
Result<std::uint16_t> programming_port_image_address(PlcPointKind kind, std::uint64_t position);
Result<std::uint16_t> programming_port_force_address(const PlcPoint& point);

const PlcProtocolBackend& programming_port_backend();

}  // namespace bryl
