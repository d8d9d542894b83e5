/*
 * Reads every input and output point of the configured brand in one pass and turns the returned
 * bits into named ON/OFF points plus a one-line summary. read_io_snapshot normalises and validates
 * the settings, opens the port under a hold, wakes the line, then sends one read for all inputs
 * and one for all outputs. Any failure returns that error with no partial snapshot, and the held
 * port closes when its pointer leaves scope.
 */
#include "services/plc/plc_io_snapshot.h"

#include "services/plc/plc_config_validation.h"
#include "services/plc/plc_exchange.h"
#include "services/plc/plc_points.h"
#include "services/plc/serial_link.h"

namespace bryl {

namespace {

// Starts at position 0 and covers one point per name, so the read asks for exactly the brand's
// points.
PlcPointSpan every_point(PlcPointKind kind, const std::vector<std::string>& names) {
  return {kind, 0, static_cast<std::uint32_t>(names.size())};
}

std::vector<PlcIoPoint> points_of(const std::vector<std::string>& names,
                                  const std::vector<bool>& bits) {
  std::vector<PlcIoPoint> points;
  points.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    // A name with no matching bit, as when the bit list is shorter than the name list, reads as
    // OFF instead of failing.
    points.push_back({names[i], i < bits.size() && bits[i]});
  }
  return points;
}

std::string joined_states(const std::vector<PlcIoPoint>& points) {
  std::string text;
  for (const auto& point : points) {
    if (!text.empty()) text += ' ';
    text += point.name + (point.on ? "=ON" : "=OFF");
  }
  return text;
}

}  // namespace

std::string io_raw_message(const std::vector<PlcIoPoint>& inputs,
                           const std::vector<PlcIoPoint>& outputs) {
  return "X: " + joined_states(inputs) + " | Y: " + joined_states(outputs);
}

Result<PlcConfig> prepared_plc_config(const PlcConfig& config) {
  PlcConfig copy = config;
  copy.port_name = normalize_port_name(config.port_name);
  BRYL_TRY_STATUS(validate_plc_config(copy));
  return copy;
}

Result<PlcIoSnapshot> read_io_snapshot(const PlcConfig& config, const PlcPortAccess& access) {
  BRYL_TRY(prepared, prepared_plc_config(config));
  BRYL_TRY(port, open_held_serial_port(prepared, access));
  const PlcIoPointNames names = plc_io_points(prepared.brand);
  wake_plc_line(*port, prepared);
  BRYL_TRY(inputs,
           read_plc_points(*port, prepared, every_point(PlcPointKind::Input, names.inputs)));
  // Outputs are read only after the input read succeeded; an input failure returns before any
  // output request is sent.
  BRYL_TRY(outputs,
           read_plc_points(*port, prepared, every_point(PlcPointKind::Output, names.outputs)));
  PlcIoSnapshot snapshot;
  snapshot.inputs = points_of(names.inputs, inputs);
  snapshot.outputs = points_of(names.outputs, outputs);
  snapshot.raw_message = io_raw_message(snapshot.inputs, snapshot.outputs);
  return snapshot;
}

}  // namespace bryl
