// The answer of the PLC connection test: whether the PLC answered as expected, and the sentence
// for the operator.
#pragma once

#include <string>

#include "lib/json_record.h"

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

}  // namespace bryl
