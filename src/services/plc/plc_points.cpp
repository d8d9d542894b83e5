/*
 * Converts between PLC point names and zero-based positions, and fixes each brand's point count
 * and protocol. A position n is named n plus two for every full group of eight. Parsing reverses
 * this by reading the last digit as the place within a group and the digits before it as the group
 * count.
 */
#include "services/plc/plc_points.h"

#include <limits>

#include "lib/text.h"

namespace bryl {

PlcIoPointNames plc_io_points(PlcBrand brand) {
  const bool xinje = brand == PlcBrand::XinjeMitsubishi;
  PlcIoPointNames names;
  // XinjeMitsubishi gets 16 inputs and 16 outputs; any other brand gets 8 inputs and 6 outputs
  // (Y0..Y5).
  for (std::uint64_t n = 0; n < (xinje ? 16u : 8u); ++n) {
    names.inputs.push_back(plc_point_name(PlcPointKind::Input, n));
  }
  for (std::uint64_t n = 0; n < (xinje ? 16u : 6u); ++n) {
    names.outputs.push_back(plc_point_name(PlcPointKind::Output, n));
  }
  return names;
}

char plc_point_letter(PlcPointKind kind) {
  return kind == PlcPointKind::Input ? 'X' : 'Y';
}

std::string plc_point_name(PlcPointKind kind, std::uint64_t position) {
  // Example: Input position 13 gives 13 + (13 / 8) * 2 = 15, so "X15".
  return plc_point_letter(kind) + std::to_string(position + (position / 8) * 2);
}

std::string plc_brand_display_name(PlcBrand brand) {
  return brand == PlcBrand::XinjeMitsubishi ? "XINJE (Mitsubishi)" : "FX2N-14MR";
}

std::string normalize_point_name(std::string_view text) {
  std::string name = trim_unicode(text);
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

Result<std::uint64_t> parse_io_point(std::string_view text) {
  auto invalid = [&] { return AppError::message("Invalid I/O name '" + std::string(text) + "'"); };
  const std::string name = normalize_point_name(text);
  if (name.empty() || (name[0] != 'X' && name[0] != 'Y')) return invalid();
  std::string_view digits = std::string_view(name).substr(1);
  // One leading plus sign is accepted, so "X+7" reads as position 7.
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  if (digits.empty()) return invalid();
  std::uint64_t value = 0;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  for (char c : digits) {
    if (c < '0' || c > '9') return invalid();
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Refuses before multiplying, so value * 10 + digit never exceeds the largest uint64.
    if (value > (kMax - digit) / 10) return invalid();
    value = value * 10 + digit;
  }
  // The last digit must be 0..7. "X17" gives 1 * 8 + 7 = 15, "X18" is refused, and "X07" gives 7.
  if (value % 10 > 7) return invalid();
  return (value / 10) * 8 + value % 10;
}

Result<PlcPoint> plc_point(std::string_view text) {
  PlcPoint point;
  point.name = normalize_point_name(text);
  BRYL_TRY(position, parse_io_point(point.name));
  point.position = position;
  // The first letter was already checked and upper-cased, so anything but 'X' is an output.
  point.kind = point.name[0] == 'X' ? PlcPointKind::Input : PlcPointKind::Output;
  return point;
}

PlcProtocol plc_protocol_in_use(const PlcConfig& config) {
  return config.brand == PlcBrand::XinjeMitsubishi ? PlcProtocol::ModbusRtu : config.protocol;
}

}  // namespace bryl
