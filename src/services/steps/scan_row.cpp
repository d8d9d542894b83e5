/*
 * Checks the width of the 2D scan page's rows and converts two of their texts. The scan time keeps
 * only the part before its zone. The matrix ID becomes a signed 32-bit value, or 0 when the text
 * is anything else.
 */
#include "services/steps/scan_row.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

#include "lib/text.h"

namespace bryl {

Status check_scan_row_widths(const ScanRows& rows) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::size_t items = rows[i].size();
    if (items == kScanRowItems) continue;
    // Only the first row of the wrong width is reported. For example, a third row holding one item
    // gives "Row 3 of data has 1 item, expected 5 ...".
    return AppError::message("Row " + std::to_string(i + 1) + " of data has " +
                             std::to_string(items) + (items == 1 ? " item" : " items") +
                             ", expected 5 (Batch no., 2D Barcode, Matrix ID, Scan Time, Result)");
  }
  return ok_status();
}

std::string scan_time_text(std::string_view scan_time) {
  // With no plus, find returns npos and substr keeps the whole text.
  return trim_unicode(scan_time.substr(0, scan_time.find('+')));
}

std::int32_t matrix_id_value(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
  }
  // Digits only from here, so from_chars sees no sign of its own.
  std::uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (ec != std::errc() || end != text.data() + text.size()) return 0;
  // Clamping the magnitude at 2^32 keeps the cast to 64 bits from wrapping, and the range check
  // then turns it to 0. For example, 2147483648 gives 0, while -2147483648 is kept.
  const std::int64_t value =
      negative ? -static_cast<std::int64_t>(std::min<std::uint64_t>(magnitude, 1ULL << 32))
               : static_cast<std::int64_t>(std::min<std::uint64_t>(magnitude, 1ULL << 32));
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    return 0;
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace bryl
