// One look at the PLC's input and output images on a port opened for it alone.
#pragma once

#include <string>
#include <vector>

#include "lib/result.h"
#include "services/plc/plc_config_records.h"
#include "services/plc/plc_port_holds.h"

namespace bryl {

struct PlcIoSnapshot {
  std::vector<PlcIoPoint> inputs;
  std::vector<PlcIoPoint> outputs;
  std::string raw_message;
};
template <>
struct RecordTraits<PlcIoSnapshot> {
  using T = PlcIoSnapshot;
  static constexpr const char* name = "PlcIoSnapshot";
  static constexpr auto fields =
      std::make_tuple(required_field("inputs", &T::inputs), required_field("outputs", &T::outputs),
                      required_field("raw_message", &T::raw_message));
};

// "X: X0=OFF X1=ON ... | Y: Y0=OFF ..."
std::string io_raw_message(const std::vector<PlcIoPoint>& inputs,
                           const std::vector<PlcIoPoint>& outputs);

// Every point of the brand or the first request's error; nothing partial.
Result<PlcIoSnapshot> read_io_snapshot(const PlcConfig& config, const PlcPortAccess& access);

// The settings every one-shot operation works with: port name normalised, then validated.
Result<PlcConfig> prepared_plc_config(const PlcConfig& config);

}  // namespace bryl
