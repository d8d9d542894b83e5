#include "services/plc/plc_exchange.h"

#include <algorithm>

#include "services/plc/computer_link.h"
#include "services/plc/modbus_rtu.h"
#include "services/plc/plc_frame_text.h"
#include "services/plc/serial_link.h"

namespace bryl {

namespace {

Result<std::vector<bool>> settle_read(platform::SerialPort& port, PlcReadJudgement judgement) {
  if (judgement.acknowledgement) {
    BRYL_TRY_STATUS(send_frame(port, *judgement.acknowledgement));
  }
  return std::move(judgement.points);
}

PlcRequest control_frame_request(std::string bytes, std::uint64_t timeout_ms) {
  return PlcRequest{std::move(bytes), {}, timeout_ms};
}

PlcRequest modbus_request(std::string bytes, std::size_t expected, std::uint64_t timeout_ms) {
  return PlcRequest{std::move(bytes), {PlcReplyEnd::Kind::ModbusLength, expected}, timeout_ms};
}

}  // namespace

Result<std::string> exchange_plc_request(platform::SerialPort& port, const PlcRequest& request) {
  BRYL_TRY_STATUS(send_frame(port, request.bytes));
  if (request.reply_end.kind == PlcReplyEnd::Kind::ModbusLength) {
    return read_modbus_response(port, request.timeout_ms, request.reply_end.expected_length);
  }
  return read_plc_response(port, request.timeout_ms);
}

Result<std::vector<bool>> read_plc_points(platform::SerialPort& port, const PlcConfig& config,
                                          const PlcPointSpan& span) {
  const PlcProtocolBackend& backend = plc_protocol_backend(plc_protocol_in_use(config));
  BRYL_TRY(request, backend.read_request(config, span));
  BRYL_TRY(reply, exchange_plc_request(port, request));
  return settle_read(port, backend.judge_read(config, span, reply));
}

Status force_plc_point(platform::SerialPort& port, const PlcConfig& config, const PlcPoint& point,
                       bool on) {
  const PlcProtocolBackend& backend = plc_protocol_backend(plc_protocol_in_use(config));
  BRYL_TRY(request, backend.force_request(config, point, on));
  BRYL_TRY(reply, exchange_plc_request(port, request));
  return backend.judge_force(config, point, on, reply);
}

Result<ProgrammingPortReply> programming_port_read(platform::SerialPort& port,
                                                   const PlcConfig& config, std::uint16_t address,
                                                   std::uint8_t count) {
  BRYL_TRY(reply, exchange_plc_request(
                      port, control_frame_request(programming_port_read_frame(address, count),
                                                  config.timeout_ms)));
  return judge_programming_port_read(config.port_name, count, reply);
}

Status programming_port_force(platform::SerialPort& port, const PlcConfig& config,
                              std::string_view point_name, std::uint16_t address, bool on) {
  BRYL_TRY(reply, exchange_plc_request(
                      port, control_frame_request(
                                programming_port_force_frame(address, on),
                                std::min(config.timeout_ms, kProgrammingPortShortWaitMs))));
  return judge_programming_port_force(point_name, on, reply);
}

Status enq_handshake(platform::SerialPort& port, std::uint64_t timeout_ms) {
  BRYL_TRY(reply,
           exchange_plc_request(
               port, control_frame_request(std::string(1, kEnq),
                                           std::min(timeout_ms, kProgrammingPortShortWaitMs))));
  (void)reply;
  return ok_status();
}

void enq_handshake_if_needed(platform::SerialPort& port, const PlcConfig& config) {
  if (config.protocol == PlcProtocol::ProgrammingPort && config.brand == PlcBrand::Fx2n14mr) {
    (void)enq_handshake(port, config.timeout_ms);
  }
}

Result<std::vector<bool>> computer_link_read_bits(platform::SerialPort& port,
                                                  const PlcConfig& config,
                                                  std::string_view head_device,
                                                  std::uint8_t count) {
  BRYL_TRY(reply, exchange_plc_request(port, control_frame_request(computer_link_read_frame(
                                                                       config, head_device, count),
                                                                   config.timeout_ms)));
  return settle_read(port, judge_computer_link_read(config, head_device, count, reply));
}

Status computer_link_write_bit(platform::SerialPort& port, const PlcConfig& config,
                               std::string_view device, bool on) {
  BRYL_TRY(reply, exchange_plc_request(
                      port, control_frame_request(computer_link_write_frame(config, device, on),
                                                  config.timeout_ms)));
  return judge_computer_link_write(device, reply);
}

Status computer_link_ack(platform::SerialPort& port, bool use_crlf, std::uint8_t station_number) {
  return send_frame(port, computer_link_ack_frame(use_crlf, station_number));
}

Result<std::vector<bool>> modbus_read_coils(platform::SerialPort& port, const PlcConfig& config,
                                            std::uint16_t start, std::uint16_t quantity) {
  BRYL_TRY(reply, exchange_plc_request(
                      port, modbus_request(modbus_read_coils_frame(modbus_station_address(config),
                                                                   start, quantity),
                                           modbus_read_reply_length(quantity), config.timeout_ms)));
  return judge_modbus_read_coils(config, quantity, reply);
}

Status modbus_write_coil(platform::SerialPort& port, const PlcConfig& config, std::uint16_t coil,
                         bool on) {
  BRYL_TRY(reply,
           exchange_plc_request(port, modbus_request(modbus_write_coil_frame(
                                                         modbus_station_address(config), coil, on),
                                                     kModbusWriteReplyLength, config.timeout_ms)));
  return judge_modbus_write_coil(config, coil, reply);
}

}  // namespace bryl
