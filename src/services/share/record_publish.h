// Moves record files that this PC wrote next to the program into the shared records folder once
// that folder is the active records base again. A local file goes only once all its rows are in
// the shared file; stations publishing into one day file take turns through its lock file.
#pragma once

#include <compare>
#include <string>

#include "lib/result.h"
#include "services/files/csv_dialect.h"
#include "services/records/share_file_lock.h"

namespace bryl {

// The identity of one scanned label in a barcode record file.
struct BarcodeRowKey {
  std::string batch;
  std::string code;
  std::string scan_time;
  auto operator<=>(const BarcodeRowKey&) const = default;
};

BarcodeRowKey barcode_row_key(const record_csv::Row& header, const record_csv::Row& row);

// Publishes every local operation and barcode record file; the first failure ends it.
Status publish_local_records();
Status publish_local_records(const ShareLockTiming& timing);

}  // namespace bryl
