/*
 * Appends 2D scan rows to today's barcode record file. It refuses the whole batch on a bad row
 * width, then converts every row with its scan time and the caller's flag, and appends all of them
 * in one call.
 */
#include "services/steps/barcode_scan_file.h"

#include "services/records/record_write_lock.h"
#include "services/steps/scan_row.h"

namespace bryl {

Status append_scan_rows_to_barcode_file(const std::vector<ScanRow>& rows, std::string_view flag) {
  BRYL_TRY_STATUS(check_scan_row_widths(rows));
  BRYL_TRY(path, todays_barcode_record_path());
  std::vector<record_csv::Row> lines;
  lines.reserve(rows.size());
  for (const auto& row : rows) {
    lines.push_back(barcode_record_row(
        BarcodeRecord{row[0], row[1], row[2], scan_time_text(row[3]), row[4], std::string(flag)}));
  }
  return append_to_record_file(path, barcode_record_header(), lines);
}

}  // namespace bryl
