// The record-file half of saving 2D scan rows: rows appended to today's barcode record file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lib/result.h"
#include "services/records/record_files.h"

namespace bryl {

// A scan row as the page sends it: batch, code, matrix id, scan time, result (by position).
using ScanRow = std::vector<std::string>;

// Refuses the whole call, before any folder or file is touched, when a row is not five items
// wide: a row stored short or cut would be a scan silently lost.
Status append_scan_rows_to_barcode_file(const std::vector<ScanRow>& rows, std::string_view flag);

}  // namespace bryl
