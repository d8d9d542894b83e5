// The scan row the 2D scan page sends to both barcode commands: five texts read by position,
// and the two conversions both commands share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.h"

namespace bryl {

using ScanRows = std::vector<std::vector<std::string>>;

inline constexpr std::size_t kScanRowItems = 5;

// Every row has exactly the five items; the first that has not is named, counted from 1.
Status check_scan_row_widths(const ScanRows& rows);

// The text before the first "+" (a zone such as "+07:00"), white space trimmed.
std::string scan_time_text(std::string_view scan_time);

// A signed 32-bit decimal with an optional sign and nothing else; any other text is 0.
std::int32_t matrix_id_value(std::string_view matrix_id);

}  // namespace bryl
