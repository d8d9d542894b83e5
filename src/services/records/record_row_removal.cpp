/*
 * Deletes from the record files every row whose cell in a named key column is one of a given set
 * of values. Each file is locked and rewritten on its own, and per-file failures are gathered
 * instead of stopping the run. Operation deletions clear operation files by batch number and then
 * barcode files by their batch column; barcode deletions clear barcode files by barcode.
 */
#include "services/records/record_row_removal.h"

#include <algorithm>

#include "services/files/csv_dialect.h"
#include "services/records/record_files.h"

namespace bryl {

namespace fs = std::filesystem;
using record_csv::Row;

CsvRemoval remove_deleted_rows_from_record_files(bool operation_rows, const ValueSet& values) {
  if (!operation_rows) {
    return remove_rows_from_csv_files(list_barcode_record_files(), "2D Barcode", values);
  }
  CsvRemoval out =
      remove_rows_from_csv_files(list_operation_record_files(), "Batch Number", values);
  // Barcode rows of the deleted batches go too; the counts add up, and these failures follow those
  // of the operation files.
  CsvRemoval barcode = remove_rows_from_csv_files(list_barcode_record_files(), "Batch no.", values);
  out.removed += barcode.removed;
  for (auto& failure : barcode.failures) out.failures.push_back(std::move(failure));
  return out;
}

CsvRemoval remove_rows_from_csv_files(const std::vector<fs::path>& paths, std::string_view column,
                                      const ValueSet& values) {
  CsvRemoval out;
  // An empty set locks and reads no file.
  if (values.empty()) return out;
  for (const auto& path : paths) {
    auto removed = remove_csv_rows(path, column, values);
    if (removed.ok()) {
      out.removed += removed.value();
    } else {
      out.failures.push_back(path.string() + ": " + removed.error().display());
    }
  }
  return out;
}

Result<std::size_t> remove_csv_rows(const fs::path& path, std::string_view column,
                                    const ValueSet& values) {
  // Locked before reading, so no other writer can change the file between the read and the
  // rewrite.
  BRYL_TRY(lock, lock_record_file_for_write(path));
  BRYL_TRY(table,
           read_record_file(path, record_csv::ParseOptions{.trim = false, .flexible = true}));
  auto at = std::find(table.header.begin(), table.header.end(), column);
  if (at == table.header.end()) return std::size_t{0};
  const auto index = static_cast<std::size_t>(at - table.header.begin());
  std::vector<Row> kept;
  kept.reserve(table.rows.size());
  std::size_t removed = 0;
  for (auto& row : table.rows) {
    // A row too short to reach the column compares as an empty cell.
    std::string_view cell = index < row.size() ? std::string_view(row[index]) : std::string_view();
    if (values.contains(record_csv::unwrap_excel_text(cell))) {
      ++removed;
    } else {
      kept.push_back(std::move(row));
    }
  }
  // When nothing matched, the file is left unwritten.
  if (removed == 0) return std::size_t{0};
  // The rows as read, each with its own number of fields, through a temporary file that replaces
  // the record file in one step: the record file is never gone while its rows are not yet
  // elsewhere.
  BRYL_TRY_STATUS(write_record_file(lock, path, table.header, kept, deleted_rows_rewrite_failure));
  return removed;
}

AppError deleted_rows_rewrite_failure(ReplaceFailure failure) {
  std::string text = failure.error.payload();
  // A failed rename falls through to the "Cannot replace CSV" message below.
  switch (failure.step) {
    case ReplaceStep::CreateTemp:
      return AppError::message("Cannot rewrite CSV: " + text);
    case ReplaceStep::Write:
      return AppError::csv(std::move(text));
    case ReplaceStep::Flush:
      return AppError::io(std::move(text));
    case ReplaceStep::Rename:
      break;
  }
  return AppError::message("Cannot replace CSV: " + text);
}

}  // namespace bryl
