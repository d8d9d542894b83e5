/*
 * Moves dated record files that this PC wrote locally into the shared records folder when the
 * records base is Shared, then deletes each local file once every row it would move is found in
 * the shared day file. publish_local_records walks the local operation folder and then the barcode
 * folder; each dated file goes to a month subfolder of the matching shared folder. Operation files
 * are merged by merge_later_operation_columns, and barcode files are appended row by row with
 * BarcodeRowKey duplicates skipped. Both paths lock the local file, then the shared target, and
 * check the rows while still holding both locks.
 */
#include "services/share/record_publish.h"

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

#include "lib/text.h"
#include "services/files/atomic_file.h"
#include "services/records/record_files.h"
#include "services/records/record_merge.h"
#include "services/records/records_location.h"
#include "services/settings/program_log.h"
#include "services/settings/settings_folders.h"

namespace bryl {

namespace fs = std::filesystem;
using record_csv::Row;
using record_csv::Table;
using record_csv::unwrap_excel_text;

namespace {

// One local record file whose name parsed as a record date; name is the UTF-8 file name, and date
// drives which shared day file it goes to.
struct LocalFile {
  fs::path path;
  std::string name;
  RecordDate date;
};

// Local record files whose names carry a date; the others stay where they are.
std::vector<LocalFile> dated_files(const fs::path& folder) {
  std::vector<LocalFile> out;
  for (const auto& path : list_month_record_files(folder)) {
    std::string name = path.filename().string();
    // Files with non-UTF-8 names or undatable names are left out, so they are never published or
    // deleted.
    if (!is_valid_utf8(name)) continue;
    auto date = parse_record_file_name(name);
    if (!date.ok()) continue;
    out.push_back({path, std::move(name), *date});
  }
  return out;
}

fs::path shared_day_file(const fs::path& shared_folder, const RecordDate& date) {
  // The subfolder is the first seven characters of the date as format_record_date writes it with
  // '-', and the file keeps its record file name.
  return shared_folder / format_record_date(date, '-').substr(0, 7) / record_file_name(date);
}

// An error while checking counts as nothing there.
bool something_at(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec) && !ec;
}

void remove_quietly(const fs::path& path) {
  std::error_code ec;
  // A failed removal is ignored; the file stays and is published again on a later run.
  fs::remove(path, ec);
}

Status create_parent(const fs::path& file) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) return AppError::io(ec.message());
  return ok_status();
}

// Exact match on the header text; when a name appears twice, the first column wins.
std::optional<std::size_t> first_column(const Row& header, std::string_view name) {
  auto it = std::find(header.begin(), header.end(), name);
  if (it == header.end()) return std::nullopt;
  return static_cast<std::size_t>(it - header.begin());
}

std::string cell(const Row& row, std::optional<std::size_t> column) {
  // Empty when the column is absent or the row is shorter than the header, so short rows read as
  // having no batch.
  return column && *column < row.size() ? unwrap_excel_text(row[*column]) : std::string();
}

// Why a local file must stay, or none when every row that publishing moves is in the shared
// file. Rows without a batch are never moved, so they do not hold a file back.
using KeepReason = std::optional<std::string>;

Result<Table> read_trimmed(const fs::path& path) {
  return read_record_file(path, {.trim = true});
}

// Read failures keep the file, and a local file with no rows may go. If the shared file lacks a
// 'Batch Number' column, present holds only "", so every local row with a batch counts as missing.
// Example: local batches A, "", B against shared A gives "1 of its rows are not in ...".
KeepReason operation_rows_missing(const fs::path& local_file, const fs::path& target) {
  auto local = read_trimmed(local_file);
  if (!local.ok()) return local.error().display();
  if (local->rows.empty()) return std::nullopt;
  const auto local_batch = first_column(local->header, "Batch Number");
  if (!local_batch) return std::string("it has no 'Batch Number' column");
  auto shared = read_trimmed(target);
  if (!shared.ok()) return shared.error().display();
  const auto shared_batch = first_column(shared->header, "Batch Number");
  std::set<std::string> present;
  for (const auto& row : shared->rows) present.insert(cell(row, shared_batch));
  std::size_t missing = 0;
  for (const auto& row : local->rows) {
    const std::string batch = cell(row, local_batch);
    if (!batch.empty() && !present.contains(batch)) ++missing;
  }
  if (missing == 0) return std::nullopt;
  return std::to_string(missing) + " of its rows are not in " + target.string();
}

// Takes the local table as read before the merge, and compares whole (batch, code, scan time) keys
// against the shared file read again.
KeepReason barcode_rows_missing(const Table& local, const fs::path& target) {
  if (!first_column(local.header, "Batch no.")) return std::string("it has no 'Batch no.' column");
  auto shared = read_trimmed(target);
  if (!shared.ok()) return shared.error().display();
  std::set<BarcodeRowKey> present;
  for (const auto& row : shared->rows) present.insert(barcode_row_key(shared->header, row));
  std::size_t missing = 0;
  for (const auto& row : local.rows) {
    auto key = barcode_row_key(local.header, row);
    if (!key.batch.empty() && !present.contains(key)) ++missing;
  }
  if (missing == 0) return std::nullopt;
  return std::to_string(missing) + " of its rows are not in " + target.string();
}

// Deletes the published local file, or keeps it and says why.
void finish_local_file(const fs::path& local_file, const KeepReason& keep) {
  if (keep) {
    write_log("Records share publish kept " + local_file.string() + ": " + *keep);
    return;
  }
  remove_quietly(local_file);
}

Status publish_operation_file(const LocalFile& file, const fs::path& shared_folder,
                              const std::string& own_suffix, const ShareLockTiming& timing) {
  const fs::path target = shared_day_file(shared_folder, file.date);
  // The name holds this PC's "__" suffix, so merge_later_operation_columns is told to copy every
  // column.
  const bool copy_all = file.name.find(own_suffix) != std::string::npos;
  // Holding the local file keeps this process from adding to it between merge and deletion.
  auto local_lock = lock_file_path(file.path);
  BRYL_TRY_STATUS(create_parent(target));
  BRYL_TRY(target_lock, lock_record_file_for_write(target, timing));
  BRYL_TRY_STATUS(merge_later_operation_columns(file.path, target_lock, target, copy_all));
  // With the local file gone after the merge, there is nothing left to check or delete.
  if (!something_at(file.path)) return ok_status();
  // Runs while both locks are still held, so the check sees the shared file exactly as the merge
  // left it.
  finish_local_file(file.path, operation_rows_missing(file.path, target));
  return ok_status();
}

Status publish_barcode_file(const LocalFile& file, const fs::path& shared_folder,
                            const ShareLockTiming& timing) {
  // Rows with an empty batch are skipped here and also ignored by the later check, so they never
  // hold the file back.
  const fs::path target = shared_day_file(shared_folder, file.date);
  if (!something_at(file.path)) {
    remove_quietly(file.path);
    return ok_status();
  }
  BRYL_TRY_STATUS(create_parent(target));
  auto local_lock = lock_file_path(file.path);
  BRYL_TRY(local, read_trimmed(file.path));
  // An empty local file is dropped without touching or creating the shared file.
  if (local.rows.empty()) {
    remove_quietly(file.path);
    return ok_status();
  }
  BRYL_TRY(target_lock, lock_record_file_for_write(target, timing));
  if (!something_at(target)) {
    // No shared file yet, so the local header and rows become it as they are.
    BRYL_TRY_STATUS(write_record_file(target_lock, target, local.header, local.rows));
  } else {
    BRYL_TRY(shared, read_trimmed(target));
    std::set<BarcodeRowKey> present;
    for (const auto& row : shared.rows) present.insert(barcode_row_key(shared.header, row));
    bool changed = false;
    for (const auto& row : local.rows) {
      const auto key = barcode_row_key(local.header, row);
      if (key.batch.empty() || present.contains(key)) continue;
      // Maps the local row onto the shared file's column order.
      Row appended = appended_row(shared.header, local.header, row);
      // A shared file lacking a key column would otherwise take the same row again each run.
      if (!present.insert(barcode_row_key(shared.header, appended)).second) continue;
      shared.rows.push_back(std::move(appended));
      changed = true;
    }
    // Rewrites the shared file only when at least one row was added.
    if (changed) {
      BRYL_TRY_STATUS(write_record_file(target_lock, target, shared.header, shared.rows));
    }
  }
  // The check re-reads the target, so a write that did not land shows up as missing rows.
  finish_local_file(file.path, barcode_rows_missing(local, target));
  return ok_status();
}

}  // namespace

// Looks the columns up on each call; an absent column gives "" for that part of the key.
BarcodeRowKey barcode_row_key(const Row& header, const Row& row) {
  return {cell(row, first_column(header, "Batch no.")),
          cell(row, first_column(header, "2D Barcode")),
          cell(row, first_column(header, "Scan Time"))};
}

Status publish_local_records() {
  return publish_local_records(ShareLockTiming{});
}

// Does nothing unless the records base is Shared. A local folder that cannot be resolved, or that
// is the shared folder itself, is skipped. The first failing file ends the run and leaves the rest
// for next time.
Status publish_local_records(const ShareLockTiming& timing) {
  BRYL_TRY(base, resolve_records_base());
  if (base.kind != RecordsBase::Kind::Shared) return ok_status();
  const fs::path shared = folder_of_text(base.shared);
  const fs::path shared_operations = shared / kOperationRecordsFolder;
  const fs::path shared_barcodes = shared / kBarcodeRecordsFolder;

  if (auto local = local_operation_records_folder();
      local.ok() && !same_folder(*local, shared_operations)) {
    // Matches operation files named after this PC, using the same sanitizing as the file names.
    const std::string own_suffix = "__" + sanitize_pc_name(this_pc_name());
    for (const auto& file : dated_files(*local)) {
      BRYL_TRY_STATUS(publish_operation_file(file, shared_operations, own_suffix, timing));
    }
  }
  if (auto local = local_barcode_records_folder();
      local.ok() && !same_folder(*local, shared_barcodes)) {
    for (const auto& file : dated_files(*local)) {
      BRYL_TRY_STATUS(publish_barcode_file(file, shared_barcodes, timing));
    }
  }
  return ok_status();
}

}  // namespace bryl
