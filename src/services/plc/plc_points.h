// PLC I/O point names: X for inputs, Y for outputs, numbered in groups of eight so that the
// digits 8 and 9 never end a name (X0..X7, X10..X17).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.h"
#include "services/plc/plc_config_records.h"

namespace bryl {

enum class PlcPointKind { Input, Output };

struct PlcIoPointNames {
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
};

// A point as the protocols address it.
struct PlcPoint {
  PlcPointKind kind = PlcPointKind::Input;
  std::uint64_t position = 0;
  std::string name;  // trimmed and upper-cased, as written (X07 stays X07)
};

// The brand's points in position order.
PlcIoPointNames plc_io_points(PlcBrand brand);
std::string plc_point_name(PlcPointKind kind, std::uint64_t position);
char plc_point_letter(PlcPointKind kind);
// "FX2N-14MR", "XINJE (Mitsubishi)".
std::string plc_brand_display_name(PlcBrand brand);

// White space removed at both ends and ASCII letters upper-cased.
std::string normalize_point_name(std::string_view text);
// The point's position; the error quotes the text as handed in.
Result<std::uint64_t> parse_io_point(std::string_view text);
// The point behind a name, normalised first.
Result<PlcPoint> plc_point(std::string_view text);

// A XINJE always speaks Modbus RTU; an FX2N-14MR the protocol of its settings.
PlcProtocol plc_protocol_in_use(const PlcConfig& config);

}  // namespace bryl
