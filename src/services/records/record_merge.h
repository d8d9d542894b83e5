// Merging one operation record file into another: for batches both hold, the later steps' values
// (or every shared column) come over; batches only the source holds are appended.
#pragma once

#include <array>
#include <filesystem>
#include <string_view>

#include "lib/result.h"
#include "services/files/csv_dialect.h"
#include "services/records/record_write_lock.h"

namespace bryl {

// The columns that the steps after 0390 fill in, brought over even when `copy_all` is false.
inline constexpr std::array<std::string_view, 10> kLaterOperationColumns = {
    "Flag",
    "Oven Time Out Record",
    "Oven Time Out Record By",
    "2D Barcode Reading",
    "EXP_TIME_Last 2DSCAN",
    "EXP_TIME_Last 2DSCAN By",
    "ExposureTime(Minute)_2D",
    "MBB Packing Time Record by Serial",
    "MBB Packing Time Record By",
    "ExposureTime(Minute)_MBB",
};

bool is_later_operation_column(std::string_view name);

// Position of the first "Batch Number" column, or "Column 'Batch Number' not found".
Result<std::size_t> batch_number_column(const record_csv::Row& header);

// A row for `target_header` filled by column name with the source's cells as they stand;
// columns the source lacks stay empty.
record_csv::Row appended_row(const record_csv::Row& target_header,
                             const record_csv::Row& source_header,
                             const record_csv::Row& source_row);

// Merges `source` into `target` while holding the target's locks; true when the target was
// written. A failure leaves the target as it was. The second form is for a caller that holds
// them already, `target_lock` being the lock of `target`.
Result<bool> merge_later_operation_columns(const std::filesystem::path& source,
                                           const std::filesystem::path& target, bool copy_all);
Result<bool> merge_later_operation_columns(const std::filesystem::path& source,
                                           const RecordWriteLock& target_lock,
                                           const std::filesystem::path& target, bool copy_all);

}  // namespace bryl
