// What differs between the PLC protocols, behind one interface: the bytes of a request, how
// its reply ends, and the judgement of the reply. The exchange above it never looks at bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.h"
#include "services/plc/plc_config_records.h"
#include "services/plc/plc_points.h"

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

class PlcProtocolBackend {
 public:
  virtual ~PlcProtocolBackend() = default;
  // Refused when a point lies beyond what the protocol can address.
  virtual Result<PlcRequest> read_request(const PlcConfig& config,
                                          const PlcPointSpan& span) const = 0;
  virtual PlcReadJudgement judge_read(const PlcConfig& config, const PlcPointSpan& span,
                                      std::string_view reply) const = 0;
  virtual Result<PlcRequest> force_request(const PlcConfig& config, const PlcPoint& point,
                                           bool on) const = 0;
  virtual Status judge_force(const PlcConfig& config, const PlcPoint& point, bool on,
                             std::string_view reply) const = 0;
};

const PlcProtocolBackend& plc_protocol_backend(PlcProtocol protocol);

// "I/O point {} is out of range for {} (highest point {})."
AppError point_out_of_range(std::string_view point, std::string_view protocol,
                            std::string_view highest);

}  // namespace bryl
