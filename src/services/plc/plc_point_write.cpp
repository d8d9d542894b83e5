#include "services/plc/plc_point_write.h"

#include "services/plc/plc_exchange.h"
#include "services/plc/plc_points.h"

namespace bryl {

Status write_plc_point(platform::SerialPort& port, const PlcConfig& config,
                       std::string_view point_name, bool on) {
  // Parsed after normalising, so a refusal names the point as normalised.
  BRYL_TRY(point, plc_point(point_name));
  return force_plc_point(port, config, point, on);
}

}  // namespace bryl
