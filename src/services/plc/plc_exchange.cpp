/*
 * Drives every PLC exchange the same way: look up the backend for the settings, build its request,
 * send it and collect the reply, then let the backend judge the reply. Reads and tests may also
 * owe the PLC an acknowledgement frame, which settle sends before the judged value is returned.
 * Each exchange is sent once, and nothing here closes the port.
 */
#include "services/plc/plc_exchange.h"

#include <optional>
#include <string>

#include "services/plc/serial_link.h"

namespace bryl {

namespace {

// Sends the request and collects its reply by the request's completion rule.
Result<std::string> exchange_plc_request(platform::SerialPort& port,
                                         const PlcProtocolBackend& backend,
                                         const PlcRequest& request) {
  // A failed send returns before any read, so no stale reply is collected for a request that never
  // went out.
  BRYL_TRY_STATUS(send_frame(port, request.bytes));
  // Modbus replies are collected up to the byte count the request states. Other protocols use
  // read_plc_response's own end rule. Both are capped at backend.longest_reply().
  if (request.reply_end.kind == PlcReplyEnd::Kind::ModbusLength) {
    return read_modbus_response(port, request.timeout_ms, request.reply_end.expected_length,
                                backend.longest_reply());
  }
  return read_plc_response(port, request.timeout_ms, backend.longest_reply());
}

// The judged value counts only once its acknowledgement, if any, has gone out.
template <class T>
Result<T> settle(platform::SerialPort& port, const std::optional<std::string>& acknowledgement,
                 Result<T> value) {
  // The acknowledgement goes out even when the judged value is an error. A failed send replaces
  // the value with the send error.
  if (acknowledgement) {
    BRYL_TRY_STATUS(send_frame(port, *acknowledgement));
  }
  return value;
}

}  // namespace

Result<std::vector<bool>> read_plc_points(platform::SerialPort& port, const PlcConfig& config,
                                          const PlcPointSpan& span) {
  const PlcProtocolBackend& backend = plc_protocol_backend(config);
  BRYL_TRY(request, backend.read_request(config, span));
  BRYL_TRY(reply, exchange_plc_request(port, backend, request));
  PlcReadJudgement judgement = backend.judge_read(config, span, reply);
  // The points are returned only after the acknowledgement, if any, has been sent.
  return settle(port, judgement.acknowledgement, std::move(judgement.points));
}

Status force_plc_point(platform::SerialPort& port, const PlcConfig& config, const PlcPoint& point,
                       bool on) {
  const PlcProtocolBackend& backend = plc_protocol_backend(config);
  BRYL_TRY(request, backend.force_request(config, point, on));
  BRYL_TRY(reply, exchange_plc_request(port, backend, request));
  // A force has no acknowledgement step; the judgement alone is the outcome.
  return backend.judge_force(config, point, on, reply);
}

void wake_plc_line(platform::SerialPort& port, const PlcConfig& config) {
  const PlcProtocolBackend& backend = plc_protocol_backend(config);
  const std::optional<PlcRequest> wake = backend.wake_request(config);
  // The reply and any error are discarded, so a silent or absent PLC does not stop the exchange
  // that follows.
  if (wake) (void)exchange_plc_request(port, backend, *wake);
}

Result<PlcTestResult> test_plc_link(platform::SerialPort& port, const PlcConfig& config) {
  const PlcProtocolBackend& backend = plc_protocol_backend(config);
  BRYL_TRY(request, backend.test_request(config));
  BRYL_TRY(reply, exchange_plc_request(port, backend, request));
  PlcTestJudgement judgement = backend.judge_test(config, reply);
  // The same settle step as for reads: a failed acknowledgement turns even a successful test into
  // an error.
  return settle(port, judgement.acknowledgement, std::move(judgement.result));
}

}  // namespace bryl
