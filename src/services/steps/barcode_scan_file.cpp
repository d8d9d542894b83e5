#include "services/steps/barcode_scan_file.h"

#include "services/records/record_write_lock.h"
#include "services/steps/scan_row.h"

namespace bryl {

std::optional<BarcodeRecord> scan_row_record(const ScanRow& row, std::string_view flag) {
  if (row.size() < 5) return std::nullopt;
  return BarcodeRecord{row[0], row[1], row[2], scan_time_text(row[3]), row[4], std::string(flag)};
}

Status append_scan_rows_to_barcode_file(const std::vector<ScanRow>& rows, std::string_view flag) {
  BRYL_TRY(path, todays_barcode_record_path());
  std::vector<record_csv::Row> lines;
  for (const auto& row : rows) {
    if (auto record = scan_row_record(row, flag)) lines.push_back(barcode_record_row(*record));
  }
  return append_to_record_file(path, barcode_record_header(), lines);
}

}  // namespace bryl
