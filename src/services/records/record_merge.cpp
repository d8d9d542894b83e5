/*
 * Merges one operation record file into another by batch number, under the target's write locks.
 * The source is read first, outside the locks. merge_into then reads the target and indexes its
 * rows by batch. For each source batch the target lacks, it appends a row; for each batch both
 * hold, it fills the matched row's columns, either the later-operation ones or, with copy_all,
 * every shared one. The target is rewritten only when something changed, and a missing target
 * simply receives the source as read.
 */
#include "services/records/record_merge.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "services/records/record_files.h"

namespace bryl {

namespace fs = std::filesystem;
using record_csv::Row;
using record_csv::unwrap_excel_text;

namespace {

constexpr std::string_view kBatchNumber = "Batch Number";
constexpr std::string_view kCreatedAt = "Created_At";

// Index of the first exact match; later columns of the same name are never found.
std::optional<std::size_t> first_column(const Row& header, std::string_view name) {
  auto it = std::find(header.begin(), header.end(), name);
  if (it == header.end()) return std::nullopt;
  return static_cast<std::size_t>(it - header.begin());
}

// For each target column, the first source column of the same name.
std::vector<std::optional<std::size_t>> column_mapping(const Row& target_header,
                                                       const Row& source_header) {
  std::vector<std::optional<std::size_t>> mapping;
  mapping.reserve(target_header.size());
  // Nullopt where the source lacks the name; two target columns of one name both map to the same
  // source column.
  for (const auto& name : target_header) mapping.push_back(first_column(source_header, name));
  return mapping;
}

bool something_at(const fs::path& path) {
  std::error_code ec;
  // An error while checking counts as nothing there.
  return fs::exists(path, ec) && !ec;
}

}  // namespace

bool is_later_operation_column(std::string_view name) {
  return std::find(kLaterOperationColumns.begin(), kLaterOperationColumns.end(), name) !=
         kLaterOperationColumns.end();
}

Result<std::size_t> batch_number_column(const Row& header) {
  if (auto column = first_column(header, kBatchNumber)) return *column;
  return AppError::message("Column 'Batch Number' not found");
}

Row appended_row(const Row& target_header, const Row& source_header, const Row& source_row) {
  // Example: target header [Batch Number, Flag, Note], source header [Flag, Batch Number] and
  // source row [F1, B7] give [B7, F1, ""].
  Row row(target_header.size());
  const auto mapping = column_mapping(target_header, source_header);
  for (std::size_t c = 0; c < mapping.size(); ++c) {
    if (mapping[c] && *mapping[c] < source_row.size()) row[c] = source_row[*mapping[c]];
  }
  return row;
}

namespace {

// The merge once the source is read, while the target's locks are held.
Result<bool> merge_into(const record_csv::Table& incoming, const RecordWriteLock& target_lock,
                        const fs::path& target, bool copy_all) {
  // With no target yet, the source's header and rows become the file as they are, whatever
  // copy_all says.
  if (!something_at(target)) {
    BRYL_TRY_STATUS(write_record_file(target_lock, target, incoming.header, incoming.rows));
    return true;
  }
  BRYL_TRY(local, read_record_file(target, {.trim = true}));
  BRYL_TRY(target_batch, batch_number_column(local.header));
  const auto source_batch = first_column(incoming.header, kBatchNumber);
  // Without a batch column in the source nothing can be matched, so nothing is written.
  if (!source_batch) return false;

  const auto mapping = column_mapping(local.header, incoming.header);
  // Only the first target row of a batch is ever matched, appended rows included.
  std::unordered_map<std::string, std::size_t> row_of_batch;
  for (std::size_t r = 0; r < local.rows.size(); ++r) {
    // Keys are unwrapped, so a batch stored in Excel text form matches the plain number.
    row_of_batch.emplace(unwrap_excel_text(local.rows[r][target_batch]), r);
  }

  bool changed = false;
  for (const auto& source_row : incoming.rows) {
    const std::string batch = unwrap_excel_text(source_row[*source_batch]);
    if (batch.empty()) continue;
    auto found = row_of_batch.find(batch);
    if (found == row_of_batch.end()) {
      local.rows.push_back(appended_row(local.header, incoming.header, source_row));
      // Registering the appended row makes a later source row of the same batch fill that row
      // instead of appending a second one.
      row_of_batch.emplace(batch, local.rows.size() - 1);
      changed = true;
      continue;
    }
    Row& target_row = local.rows[found->second];
    for (std::size_t c = 0; c < local.header.size(); ++c) {
      const std::string& name = local.header[c];
      if (name == kCreatedAt || name == kBatchNumber || !mapping[c]) continue;
      if (!copy_all && !is_later_operation_column(name)) continue;
      const std::string value = unwrap_excel_text(source_row[*mapping[c]]);
      // The merge fills in; it never clears what the target already knows.
      if (value.empty() || unwrap_excel_text(target_row[c]) == value) continue;
      // Values that differ only in wrapping were skipped above. A non-empty different value
      // overwrites, so when a batch repeats in the source the last one wins.
      target_row[c] = record_csv::excel_text(value);
      changed = true;
    }
  }
  if (!changed) return false;
  BRYL_TRY_STATUS(write_record_file(target_lock, target, local.header, local.rows));
  return true;
}

// The source as read, or none when there is nothing to merge.
Result<std::optional<record_csv::Table>> read_source(const fs::path& source,
                                                     const fs::path& target) {
  if (!something_at(source)) return std::optional<record_csv::Table>();
  std::error_code ec;
  // The target's folder is made before the source is read, even when the source then has no rows.
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  if (ec) return AppError::io(ec.message());
  BRYL_TRY(incoming, read_record_file(source, {.trim = true}));
  if (incoming.rows.empty()) return std::optional<record_csv::Table>();
  return std::optional<record_csv::Table>(std::move(incoming));
}

}  // namespace

Result<bool> merge_later_operation_columns(const fs::path& source, const fs::path& target,
                                           bool copy_all) {
  // Reading the source before locking keeps the lock to the target's read, change and write.
  BRYL_TRY(incoming, read_source(source, target));
  if (!incoming) return false;
  BRYL_TRY(lock, lock_record_file_for_write(target));
  return merge_into(*incoming, lock, target, copy_all);
}

Result<bool> merge_later_operation_columns(const fs::path& source,
                                           const RecordWriteLock& target_lock,
                                           const fs::path& target, bool copy_all) {
  BRYL_TRY(incoming, read_source(source, target));
  if (!incoming) return false;
  return merge_into(*incoming, target_lock, target, copy_all);
}

}  // namespace bryl
