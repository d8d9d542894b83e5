// The PLC over an open port, through the backend of the protocol the settings choose: every
// read, force, wake and test of the program goes through here, and nothing here knows a
// protocol. One attempt per call; the port stays open whatever the outcome, and its owner
// decides what a failure means for it.
#pragma once

#include <vector>

#include "lib/result.h"
#include "platform/serial_port.h"
#include "services/plc/plc_config_records.h"
#include "services/plc/plc_protocol_backend.h"

namespace bryl {

// The states of a span of points.
Result<std::vector<bool>> read_plc_points(platform::SerialPort& port, const PlcConfig& config,
                                          const PlcPointSpan& span);
Status force_plc_point(platform::SerialPort& port, const PlcConfig& config, const PlcPoint& point,
                       bool on);
// The wake request of a protocol that has one (the programming port's ENQ on an FX2N-14MR);
// whatever comes back, or fails, is dropped.
void wake_plc_line(platform::SerialPort& port, const PlcConfig& config);
// The connection test's exchange, without opening or waking the line.
Result<PlcTestResult> test_plc_link(platform::SerialPort& port, const PlcConfig& config);

}  // namespace bryl
