/*
 * Checks a PLC settings record against its rules in a fixed order and returns the message of the
 * first rule it breaks, or ok_status when all pass. The order runs port, baud, data bits, stop
 * bits, station, trigger, alert, message wait, then timeout. So a record with both a bad trigger
 * and a zero timeout reports only the trigger. The point names that trigger and alert must match
 * come from the configured brand.
 */
#include "services/plc/plc_config_validation.h"

#include <algorithm>

#include "lib/text.h"
#include "services/plc/plc_points.h"
#include "services/plc/serial_link.h"

namespace bryl {

namespace {

bool listed(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

Status validate_plc_config(const PlcConfig& config) {
  // A port name that normalizes to empty fails, even if the raw text is not empty.
  if (normalize_port_name(config.port_name).empty()) {
    return AppError::message("COM port is required");
  }
  if (config.baud_rate == 0) return AppError::message("Baud rate must be greater than 0");
  if (config.data_bits != 7 && config.data_bits != 8) {
    return AppError::message("Data bits must be 7 or 8");
  }
  if (config.stop_bits != 1 && config.stop_bits != 2) {
    return AppError::message("Stop bits must be 1 or 2");
  }
  // Either condition widens the range: station 20 fails on an FX2N-14MR over the programming port
  // but passes once the protocol is ModbusRtu.
  if (config.brand == PlcBrand::XinjeMitsubishi || config.protocol == PlcProtocol::ModbusRtu) {
    if (config.station_number > 247) {
      return AppError::message("Modbus station number must be 0-247 (0 uses station 1)");
    }
  } else if (config.station_number > 15) {
    return AppError::message("Station number must be 0-15 (0x00-0x0F)");
  }
  // The valid names depend on the brand, so changing the brand can make a saved trigger or alert
  // invalid.
  const PlcIoPointNames points = plc_io_points(config.brand);
  const std::string brand = plc_brand_display_name(config.brand);
  if (config.use_trigger_check) {
    // Compared exactly: the trigger is matched as written, without upper-casing.
    const std::string trigger = trim_unicode(config.trigger_input);
    if (trigger.empty()) {
      return AppError::message(
          "Trigger input is required when 0500 PLC trigger check is enabled (e.g. X7).");
    }
    if (!listed(points.inputs, trigger)) {
      return AppError::message("Trigger input '" + trigger + "' is not valid for brand " + brand +
                               ".");
    }
  }
  if (config.use_alert_io) {
    // Unlike the trigger, the alert name goes through normalize_point_name before it is compared.
    const std::string alert = normalize_point_name(config.alert_io);
    if (alert.empty()) {
      return AppError::message(
          "Alert I/O is required when PLC alert sound/motor is enabled (e.g. X4).");
    }
    // The alert may name either an input or an output, while the trigger must be an input.
    if (!listed(points.inputs, alert) && !listed(points.outputs, alert)) {
      return AppError::message("Alert I/O '" + alert + "' is not valid for brand " + brand + ".");
    }
  }
  if (config.message_wait > 15) return AppError::message("Message wait must be 0-15 (0-150 ms)");
  if (config.timeout_ms == 0) return AppError::message("Timeout must be greater than 0");
  return ok_status();
}

}  // namespace bryl
