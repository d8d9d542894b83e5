/*
 * Prepares the settings, opens a port held for this test, sends the protocol's wake request, then
 * returns the single test exchange's result; a prepare or open failure returns early.
 */
#include "services/plc/plc_connection_test.h"

#include "services/plc/plc_exchange.h"
#include "services/plc/plc_io_snapshot.h"

namespace bryl {

Result<PlcTestResult> plc_connection_test(const PlcConfig& config, const PlcPortAccess& access) {
  BRYL_TRY(prepared, prepared_plc_config(config));
  BRYL_TRY(port, open_held_serial_port(prepared, access));
  wake_plc_line(*port, prepared);
  return test_plc_link(*port, prepared);
}

}  // namespace bryl
