// The record-file side of deleting database rows: the rows of the deleted batches or codes leave
// every record file of this station, each file replaced in one step under its locks.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "lib/result.h"
#include "platform/replace_file.h"
#include "services/files/csv_row_removal.h"

namespace bryl {

// Operation rows take their batches' rows out of the operation and the barcode record files;
// barcode rows take every barcode record row of their codes.
CsvRemoval remove_deleted_rows_from_record_files(bool operation_rows, const ValueSet& values);

CsvRemoval remove_rows_from_csv_files(const std::vector<std::filesystem::path>& paths,
                                      std::string_view column, const ValueSet& values);

// Removes the rows whose cell in `column` (spreadsheet text form taken off) is one of `values`;
// the rest keep their fields as read. A file from which nothing is removed is not written.
Result<std::size_t> remove_csv_rows(const std::filesystem::path& path, std::string_view column,
                                    const ValueSet& values);

// How a failed replace reads in a deletion's warning: "Cannot rewrite CSV: {}" when the temporary
// file cannot be made, "CSV error: {}" when a row cannot be written, "IO error: {}" when it cannot
// be flushed, "Cannot replace CSV: {}" when it cannot take the record file's place.
AppError deleted_rows_rewrite_failure(ReplaceFailure failure);

}  // namespace bryl
