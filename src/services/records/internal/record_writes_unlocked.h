// The record-file writes that take only this process's lock of the file, or none: the work behind
// the writes of record_files.h, for records/ alone. A writer elsewhere goes through
// record_files.h, which takes the lock file of a shared day file as well.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "lib/result.h"
#include "services/files/atomic_file.h"
#include "services/files/csv_dialect.h"

namespace bryl {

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
// file that replaces `path` in one step, telling which step failed. The caller holds the lock.
std::optional<ReplaceFailure> try_write_record_file_unlocked(
    const std::filesystem::path& path, const record_csv::Row& header,
    const std::vector<record_csv::Row>& rows);
Status write_record_file_unlocked(const std::filesystem::path& path, const record_csv::Row& header,
                                  const std::vector<record_csv::Row>& rows);

// Appends rows to a record file under its lock, writing `header` first when the file is new or
// empty. Rows are written as given. A file that cannot be opened is "File Error: {}"; one that
// takes the bytes only in part or not at all is "IO error: {}".
Status append_record_rows(const std::filesystem::path& path, const record_csv::Row& header,
                          const std::vector<record_csv::Row>& rows);

}  // namespace bryl
