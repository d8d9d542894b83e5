// The connection test: the protocol's one test request on a port opened for it alone, judged
// for the operator.
#pragma once

#include "lib/result.h"
#include "services/plc/plc_config_records.h"
#include "services/plc/plc_port_holds.h"
#include "services/plc/plc_test_result.h"

namespace bryl {

// A PLC that answers wrongly is a result with `success` false; a step that fails outright is
// the error.
Result<PlcTestResult> plc_connection_test(const PlcConfig& config, const PlcPortAccess& access);

}  // namespace bryl
