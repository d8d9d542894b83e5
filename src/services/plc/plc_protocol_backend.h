// What differs between the PLC protocols, behind one interface: the bytes of a request, how
// its reply ends, and the judgement of the reply. The exchange above it never looks at bytes,
// so a protocol is one file with its backend and one entry in `plc_protocol_backend`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.h"
#include "services/plc/plc_config_records.h"
#include "services/plc/plc_points.h"
#include "services/plc/plc_test_result.h"

namespace bryl {

// How the serial layer tells that a reply is complete.
struct PlcReplyEnd {
  enum class Kind { ControlFrame, ModbusLength };
  Kind kind = Kind::ControlFrame;
  std::size_t expected_length = 0;  // Modbus only
};

struct PlcRequest {
  std::string bytes;
  PlcReplyEnd reply_end;
  std::uint64_t timeout_ms = 0;
};

// `count` points of one kind from position `first` on.
struct PlcPointSpan {
  PlcPointKind kind = PlcPointKind::Input;
  std::uint64_t first = 0;
  std::uint32_t count = 1;
};

struct PlcReadJudgement {
  // Sent to the PLC before the result counts (the computer link acknowledges data).
  std::optional<std::string> acknowledgement;
  Result<std::vector<bool>> points = std::vector<bool>{};
};

struct PlcTestJudgement {
  std::optional<std::string> acknowledgement;
  // A PLC that answers wrongly is a result with `success` false, not an error.
  Result<PlcTestResult> result = PlcTestResult{};
};

class PlcProtocolBackend {
 public:
  virtual ~PlcProtocolBackend() = default;
  // The most bytes one reply of the protocol can hold; a line that sends more without ending
  // its reply is refused rather than read until the deadline.
  virtual std::size_t longest_reply() const = 0;
  // Sent once on a freshly opened line by a protocol whose PLC must be woken; its reply and any
  // failure are dropped, since the next request is judged on its own.
  virtual std::optional<PlcRequest> wake_request(const PlcConfig&) const { return std::nullopt; }
  // Refused when a point lies beyond what the protocol can address.
  virtual Result<PlcRequest> read_request(const PlcConfig& config,
                                          const PlcPointSpan& span) const = 0;
  virtual PlcReadJudgement judge_read(const PlcConfig& config, const PlcPointSpan& span,
                                      std::string_view reply) const = 0;
  virtual Result<PlcRequest> force_request(const PlcConfig& config, const PlcPoint& point,
                                           bool on) const = 0;
  virtual Status judge_force(const PlcConfig& config, const PlcPoint& point, bool on,
                             std::string_view reply) const = 0;
  // The connection test's one request, and the sentence for the operator its reply earns.
  virtual Result<PlcRequest> test_request(const PlcConfig& config) const = 0;
  virtual PlcTestJudgement judge_test(const PlcConfig& config, std::string_view reply) const = 0;
};

const PlcProtocolBackend& plc_protocol_backend(PlcProtocol protocol);
// The backend of the protocol the settings choose (`plc_protocol_in_use`).
const PlcProtocolBackend& plc_protocol_backend(const PlcConfig& config);

// "I/O point {} is out of range for {} (highest point {})."
AppError point_out_of_range(std::string_view point, std::string_view protocol,
                            std::string_view highest);
// "Connected on {port} [{brand}]": how every successful connection test begins.
std::string plc_connected_on(const PlcConfig& config);

}  // namespace bryl
