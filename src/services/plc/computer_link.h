// The FX computer link (a communication board): ENQ frames with station, PC number, command and
// message wait, the batch read "BR" and batch write "BW" of bit devices, the type read "PC" of
// the connection test, and the ACK frame that answers a data reply.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.h"
#include "services/plc/plc_protocol_backend.h"

namespace bryl {

// ENQ, the body, its sum when asked for, CR LF when asked for.
std::string computer_link_frame(bool use_crlf, bool sum_check, std::string_view body);
// Station digits, "FF", the command and the message-wait digit: the start of every body.
std::string computer_link_body_head(const PlcConfig& config, std::string_view command);
std::string computer_link_read_frame(const PlcConfig& config, std::string_view head_device,
                                     std::uint8_t count);
std::string computer_link_write_frame(const PlcConfig& config, std::string_view device, bool on);
std::string computer_link_type_frame(const PlcConfig& config);
std::string computer_link_ack_frame(bool use_crlf, std::uint8_t station_number);

// The data text between the header of a reply that starts with STX and its ETX.
Result<std::string> computer_link_reply_data(std::string_view reply);
std::vector<bool> bit_chars_to_bools(std::string_view data, std::size_t count);

PlcReadJudgement judge_computer_link_read(const PlcConfig& config, std::string_view head_device,
                                          std::uint8_t count, std::string_view reply);
Status judge_computer_link_write(std::string_view device, std::string_view reply);
// A data reply carries the PLC's type code and is acknowledged.
PlcTestJudgement judge_computer_link_type(const PlcConfig& config, std::string_view reply);

// The device text of a point: its letter and its number as written, in four digits. A number
// that needs a fifth digit is refused instead of stretching the frame.
Result<std::string> computer_link_device(const PlcPoint& point);

const PlcProtocolBackend& computer_link_backend();

}  // namespace bryl
