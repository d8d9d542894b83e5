// The daily record files: listing them by date and month, reading a date out of a file name,
// finding the file that holds a batch, and reading, appending and rewriting them so that
// writers of one file take turns and a failed rewrite keeps the old content.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "lib/result.h"
#include "services/files/atomic_file.h"
#include "services/files/csv_dialect.h"
#include "services/records/record_write_lock.h"
#include "services/records/records_location.h"

namespace bryl {

inline constexpr const char* kRecordNotOnThisPc = "RECORD_NOT_ON_THIS_PC";

struct BarcodeRecord {
  std::string batch_no;
  std::string barcode_2d;
  std::string matrix_id;
  std::string scan_time;
  std::string result;
  std::string flag;
  bool operator==(const BarcodeRecord&) const = default;
};

// The header line of a barcode record file, in field order.
const record_csv::Row& barcode_record_header();
record_csv::Row barcode_record_row(const BarcodeRecord& record);
// Reads rows by header name: each of the six names exactly once, other columns ignored.
Result<std::vector<BarcodeRecord>> read_barcode_records(const record_csv::Table& table);
// Without a header row: the first six fields of a row, in order.
Result<BarcodeRecord> barcode_record_from_fields(const record_csv::Row& fields);

using Paths = std::vector<std::filesystem::path>;

Paths list_record_files_in_folder(const std::filesystem::path& records_folder,
                                  const RecordDate& date);
Paths list_month_record_files(const std::filesystem::path& records_folder);
Paths list_record_files_for_date(const RecordDate& date);
Paths list_record_files_for_date_with_share(const RecordDate& date);
Paths list_operation_record_files();
Paths list_barcode_record_files();

Result<RecordDate> parse_record_file_name(std::string_view file_name);
Result<std::pair<std::filesystem::path, std::string>> find_record_by_batch(
    std::string_view file_name, std::string_view batch_number);
Result<std::size_t> record_column_index(const record_csv::Row& header, std::string_view name);

record_csv::Row excel_text_row(const record_csv::Row& row);

// Reads a whole record file (byte-order mark honoured); a bad row is "CSV error: {}".
Result<record_csv::Table> read_record_file(const std::filesystem::path& path,
                                           record_csv::ParseOptions options = {});

// Writing a record file, each write under both locks of record_write_lock.h, so that no writer of
// this process or of another station sharing the folder undoes another's rows. The forms without
// the lock file are in records/internal/, for this subsystem alone.

// How a failed replace of a record file reads to the caller, from the step that failed; without
// one, the step's own error.
using ReplaceFailureText = std::function<AppError(ReplaceFailure)>;

// Appends rows under both locks, writing `header` first when the file is new or empty. Rows are
// written as given. A file that cannot be opened is "File Error: {}"; one that takes the bytes only
// in part or not at all is "IO error: {}".
Status append_to_record_file(const std::filesystem::path& file, const record_csv::Row& header,
                             const std::vector<record_csv::Row>& rows);

// Reads the file under both locks, lets `change` edit the table, and replaces the file in one step
// with every cell as it stands in the table. An error of `change` leaves the file untouched.
Status change_record_file(const std::filesystem::path& file, record_csv::ParseOptions read_options,
                          const std::function<Status(record_csv::Table&)>& change);

// Writes header and rows with every cell as given (rows may differ in width) through a temporary
// file that replaces `file` in one step, while `held`, the lock of `file`, is held: for writers
// that decide what to write from what they read under it.
Status write_record_file(const RecordWriteLock& held, const std::filesystem::path& file,
                         const record_csv::Row& header, const std::vector<record_csv::Row>& rows,
                         const ReplaceFailureText& failure_text = {});

}  // namespace bryl
