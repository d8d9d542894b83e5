// The daily record files: listing them by date and month, reading a date out of a file name,
// finding the file that holds a batch, and reading, appending and rewriting them so that
// writers of one file in this process take turns and a failed rewrite keeps the old content.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "lib/result.h"
#include "services/files/atomic_file.h"
#include "services/files/csv_dialect.h"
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

// Writes header and rows (in spreadsheet text form) into a temporary file beside `path`, then
// replaces `path` with it in one step. Takes the file's lock.
Status rewrite_record_file(const std::filesystem::path& path, const record_csv::Row& header,
                           const std::vector<record_csv::Row>& rows);

// The rewrite's work without the lock, for callers that already hold it. `before_row` is called
// before each row is written; an error it returns ends the rewrite (tests use it to fail one
// part-way through).
Status rewrite_record_file_unlocked(
    const std::filesystem::path& path, const record_csv::Row& header,
    const std::vector<record_csv::Row>& rows,
    const std::function<Status(std::size_t row_index)>& before_row = {});

// Read, change and rewrite one file as one step of this process: `change` receives the table
// read under the file's lock and edits it in place; an error it returns leaves the file as it was.
Status modify_record_file(const std::filesystem::path& path,
                          const std::function<Status(record_csv::Table&)>& change);

// Header and rows in the writer's form, every cell as given, in chunks; a write error ends it.
Status write_record_rows(FileSink& sink, const record_csv::Row& header,
                         const std::vector<record_csv::Row>& rows);

// Writes header and rows with every cell as given (rows may differ in width) through a temporary
// file that replaces `path` in one step; the `_unlocked` form is for callers holding the lock.
Status write_record_file(const std::filesystem::path& path, const record_csv::Row& header,
                         const std::vector<record_csv::Row>& rows);
Status write_record_file_unlocked(const std::filesystem::path& path, const record_csv::Row& header,
                                  const std::vector<record_csv::Row>& rows);

// Appends rows to a record file under its lock, writing `header` first when the file is new or
// empty. Rows are written as given. A file that cannot be opened is "File Error: {}"; one that
// takes the bytes only in part or not at all is "IO error: {}".
Status append_record_rows(const std::filesystem::path& path, const record_csv::Row& header,
                          const std::vector<record_csv::Row>& rows);

}  // namespace bryl
