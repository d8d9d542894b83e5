/*
 * Writes and revises 0390 operation records in the record files. A new record is one row built
 * from the fixed column list, appended to today's file. Lookup and revision search the files of
 * kBatchSearchDays days, newest first, and stop at the first file holding the batch. Revision
 * reads each candidate without the lock, then rewrites only the matching file under
 * change_record_file, rechecking the batch there.
 */
#include "services/steps/operation_0390_records.h"

#include <algorithm>

#include "lib/text.h"
#include "services/records/operation_record_columns.h"
#include "services/records/record_files.h"
#include "services/records/record_write_lock.h"
#include "services/steps/record_timestamp.h"
#include "services/steps/step_flag.h"

namespace bryl {

namespace fs = std::filesystem;
using record_csv::Row;
using record_csv::Table;

namespace {

const std::string* payload_value(const OperationPayload& payload, std::string_view key) {
  auto it = payload.find(std::string(key));
  return it == payload.end() ? nullptr : &it->second;
}

// The payload key that carries a column's value: the operator arrives as "Operate by".
std::string_view payload_key_of(std::string_view column) {
  // The column "Prepare 2D By" is filled from the payload key "Operate by".
  return column == "Prepare 2D By" ? std::string_view("Operate by") : column;
}

bool revise_keeps(std::string_view column) {
  // Revision keeps these cells as first written, even when the payload carries them.
  return column == "Created_At" || column == "Batch Number" || column == "2D Barcode Quantity";
}

Row column_names() {
  const auto& names = operation_record_columns();
  return Row(names.begin(), names.end());
}

}  // namespace

std::string operation_cell_value(std::string_view column, const OperationPayload& payload,
                                 std::string_view created_at, std::string_view flag) {
  // Created_At and Flag come from the arguments, never from the payload.
  if (column == "Created_At") return record_csv::excel_text(created_at);
  if (column == "Flag") return record_csv::excel_text(flag);
  const std::string* value = payload_value(payload, payload_key_of(column));
  // A column absent from the payload is written as an empty cell, not as excel_text of an empty
  // value.
  return value ? record_csv::excel_text(*value) : std::string();
}

Row build_operation_row(const std::vector<std::string>& columns, const OperationPayload& payload,
                        std::string_view created_at, std::string_view flag) {
  Row row;
  row.reserve(columns.size());
  for (const auto& column : columns) {
    row.push_back(operation_cell_value(column, payload, created_at, flag));
  }
  return row;
}

Status insert_operation_record_0390(const OperationPayload& payload, std::string_view flag) {
  // The timestamp is taken once, before the path is resolved, and used for the single appended
  // row.
  const std::string created_at = format_record_timestamp();
  BRYL_TRY(path, todays_operation_record_path());
  const Row header = column_names();
  return append_to_record_file(path, header,
                               {build_operation_row(header, payload, created_at, flag)});
}

std::vector<fs::path> batch_search_files(const RecordDate& today) {
  std::vector<fs::path> out;
  const auto first = std::chrono::sys_days(today);
  for (int offset = 0; offset < kBatchSearchDays; ++offset) {
    for (auto& path : list_record_files_for_date(RecordDate{first - std::chrono::days(offset)})) {
      out.push_back(std::move(path));
    }
  }
  return out;
}

Result<std::optional<BatchRow>> find_batch_row(const fs::path& path,
                                               std::string_view batch_number) {
  // A read error in any file ends the whole search with that error rather than skipping the file.
  BRYL_TRY(table, read_record_file(path, {.trim = true}));
  BRYL_TRY(batch_column, record_column_index(table.header, "Batch Number"));
  for (auto& row : table.rows) {
    if (record_csv::unwrap_excel_text(row[batch_column]) == batch_number) {
      // Returns the first matching row of the file; later rows of the same batch are ignored.
      return std::optional<BatchRow>(BatchRow{std::move(table.header), std::move(row)});
    }
  }
  return std::optional<BatchRow>();
}

Result<nlohmann::ordered_json> batch_record_from_files(std::string_view batch_number,
                                                       const RecordDate& today) {
  auto answer = nlohmann::ordered_json::array();
  for (const auto& path : batch_search_files(today)) {
    BRYL_TRY(found, find_batch_row(path, batch_number));
    if (!found) continue;
    auto record = nlohmann::ordered_json::object();
    for (std::size_t i = 0; i < found->header.size(); ++i) {
      // A row shorter than the header fills the missing fields with empty strings.
      record[found->header[i]] =
          i < found->row.size() ? record_csv::unwrap_excel_text(found->row[i]) : std::string();
    }
    const std::string name = path.filename().string();
    // The file name is added only when it is valid UTF-8, since the JSON text could not carry
    // other bytes.
    if (is_valid_utf8(name)) record["_source_file"] = name;
    answer.push_back(std::move(record));
    // The answer holds at most one record; no matching file gives an empty array.
    return answer;
  }
  return answer;
}

Status revise_batch_record_0390(std::string_view batch_number, const OperationPayload& payload,
                                std::string_view flag, const RecordDate& today) {
  for (const auto& path : batch_search_files(today)) {
    // Read first without the share lock: most of the 365 days do not hold the batch.
    BRYL_TRY(table, read_record_file(path, {.trim = true}));
    BRYL_TRY(batch_column, record_column_index(table.header, "Batch Number"));
    // Files without a Flag column fail here, before any lock is taken.
    if (auto flag_column = record_column_index(table.header, "Flag"); !flag_column.ok()) {
      return flag_column.error();
    }
    const bool here = std::any_of(table.rows.begin(), table.rows.end(), [&](const Row& row) {
      return record_csv::unwrap_excel_text(row[batch_column]) == batch_number;
    });
    if (!here) continue;
    // The file is re-read under the lock, and the match is checked again against this current
    // content.
    return change_record_file(path, {.trim = true}, [&](Table& current) -> Status {
      BRYL_TRY(batch, record_column_index(current.header, "Batch Number"));
      BRYL_TRY(flag_column, record_column_index(current.header, "Flag"));
      bool matched = false;
      for (auto& row : current.rows) {
        if (record_csv::unwrap_excel_text(row[batch]) != batch_number) continue;
        matched = true;
        // The old flag is saved first because a "Flag" key in the payload would already have
        // overwritten the cell in the loop below.
        const std::string flag_before = row[flag_column];
        for (std::size_t c = 0; c < current.header.size(); ++c) {
          const std::string& column = current.header[c];
          if (revise_keeps(column)) continue;
          if (const std::string* value = payload_value(payload, payload_key_of(column))) {
            row[c] = record_csv::excel_text(*value);
          }
        }
        row[flag_column] = step_flag_cell(flag_before, flag);
      }
      if (!matched) return AppError::message(kRecordNotOnThisPc);
      return ok_status();
    });
  }
  // Reached when no searched file holds the batch.
  return AppError::message(kRecordNotOnThisPc);
}

}  // namespace bryl
