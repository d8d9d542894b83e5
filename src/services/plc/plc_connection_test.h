// One protocol-specific request on a port opened for it alone, judged for the operator.
#pragma once

#include <string>

#include "lib/result.h"
#include "services/plc/plc_config_records.h"
#include "services/plc/plc_port_holds.h"

namespace bryl {

struct PlcTestResult {
  bool success = false;
  std::string message;
};
template <>
struct RecordTraits<PlcTestResult> {
  using T = PlcTestResult;
  static constexpr const char* name = "PlcTestResult";
  static constexpr auto fields = std::make_tuple(required_field("success", &T::success),
                                                 required_field("message", &T::message));
};

// A PLC that answers wrongly is a result with `success` false; a step that fails outright is
// the error.
Result<PlcTestResult> plc_connection_test(const PlcConfig& config, const PlcPortAccess& access);

}  // namespace bryl
