/*
 * Pushes the operation record rows written while the database was unreachable, taking the files
 * one by one. Each file's header is turned once into an OperationRowPlan. The rows whose Flag is
 * db-off are then pushed one at a time through push_rows_in_turn, and the pushed rows are marked
 * db-on in the file as it stands under its write lock. For each row the batch is looked up. A
 * found row gets its later-step columns updated, preceded by a revise of its 0390 columns when the
 * file's Prepare 2D Date is later. A batch that is not found is inserted whole.
 */
#include "services/sync/sync_operations.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <limits>

#include "services/db/sql_query.h"
#include "services/db/sql_values.h"
#include "services/files/atomic_file.h"
#include "services/records/operation_record_columns.h"
#include "services/records/record_files.h"

namespace bryl {

namespace fs = std::filesystem;
using record_csv::Row;
using record_csv::Table;

namespace {

constexpr const char* kDbOff = "db-off";
constexpr const char* kDbOn = "db-on";

// The record file columns behind @P1 .. @P10 of the update.
constexpr std::string_view kUpdatedColumns[] = {
    "Oven Time Out Record",
    "2D Barcode Reading",
    "EXP_TIME_Last 2DSCAN",
    "ExposureTime(Minute)_2D",
    "MBB Packing Time Record by Serial",
    "ExposureTime(Minute)_MBB",
    "Prepare 2D Date",
    "Oven Time Out Record By",
    "EXP_TIME_Last 2DSCAN By",
    "MBB Packing Time Record By",
};

// Keeps, in header order, the header's names that are known operation record columns. ID,
// Created_At and Flag are never sent by the insert.
std::vector<std::string> insert_column_names(const Row& header) {
  std::vector<std::string> names;
  for (const auto& name : header) {
    if (name == "ID" || name == "Created_At" || name == "Flag") continue;
    if (is_operation_record_column(name)) names.push_back(name);
  }
  return names;
}

// Wraps a name in brackets and doubles each closing bracket inside it, so `a]b` becomes `[a]]b]`.
std::string bracketed(std::string_view name) {
  std::string out = "[";
  for (char c : name) {
    out += c;
    if (c == ']') out += ']';
  }
  return out + "]";
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += ", ";
    out += p;
  }
  return out;
}

// Any error from status, not only a missing file, counts as gone.
bool file_gone(const fs::path& path) {
  std::error_code ec;
  (void)fs::status(path, ec);
  return static_cast<bool>(ec);
}

// The file row's revise is newer than what the database holds when its "Prepare 2D Date" (the
// time of the last save or revise) is later than the database row's.
bool revised_since(const JsonRows& found, const std::string& file_prepared) {
  // A row with no Prepare 2D Date never counts as revised. The found rows are not empty here,
  // because the caller only gets this far after looked_up_operation_id found an ID in them.
  if (file_prepared.empty()) return false;
  const auto& first = found.front();
  auto db_prepared = first.find("Prepared");
  // A database row without a Prepared text, such as a NULL, counts as older than any file date.
  if (db_prepared == first.end() || !db_prepared->is_string()) return true;
  // Compared as text, which follows time order only while both sides share one zero-padded
  // year-first form.
  return file_prepared > db_prepared->get_ref<const std::string&>();
}

// The header's columns that appear in revised_0390_columns, in header order, each name taken once
// even when the header repeats it.
std::vector<std::string> revised_columns_in(const Row& header) {
  const auto revised = revised_0390_columns();
  std::vector<std::string> names;
  for (const auto& name : header) {
    if (std::find(revised.begin(), revised.end(), name) == revised.end()) continue;
    if (std::find(names.begin(), names.end(), name) != names.end()) continue;
    names.push_back(name);
  }
  return names;
}

// The lock taken from lock_file_path is held for the whole read and released on return.
Result<Table> read_locked(const fs::path& path) {
  auto lock = lock_file_path(path);
  return read_record_file(path);
}

// Where a file's rows keep what their statements send, and the texts of those statements: the
// same for every row of the file, so built once from its header.
struct OperationRowPlan {
  // Each index is empty when the header has no such column, and cell_at then reads an empty text.
  std::optional<std::size_t> batch;
  std::optional<std::size_t> created_at;
  std::optional<std::size_t> prepared;
  // Follows kUpdatedColumns, so entry k feeds placeholder k+1 of kOperationUpdateSql, and the ID
  // takes the eleventh.
  std::vector<std::optional<std::size_t>> updated;
  // Follows insert_column_names one for one, as do the column list and placeholders of insert_sql.
  std::vector<std::optional<std::size_t>> inserted;
  std::string insert_sql;
  // Follows revised_columns_in, the same order as the SET list of revise_sql, whose last
  // placeholder takes the ID.
  std::vector<std::optional<std::size_t>> revised;
  // Empty when the header holds none of the revised columns; no revise is then run.
  std::optional<std::string> revise_sql;
};

// A failed column look-up becomes nullopt, so a missing column is no error here.
std::optional<std::size_t> first_column_named(const Row& header, std::string_view name) {
  auto column = record_column_index(header, name);
  return column.ok() ? std::optional<std::size_t>(column.value()) : std::nullopt;
}

// A row's value in `column`, unwrapped; empty when the file has no such column.
std::string cell_at(const Row& row, std::optional<std::size_t> column) {
  // Also empty when the row is shorter than the column index.
  if (!column || *column >= row.size()) return {};
  return record_csv::unwrap_excel_text(row[*column]);
}

// Built once per file. All its index lists follow this header, so a plan only fits rows read with
// it.
OperationRowPlan operation_row_plan(const Row& header) {
  OperationRowPlan plan;
  plan.batch = first_column_named(header, "Batch Number");
  plan.created_at = first_column_named(header, "Created_At");
  plan.prepared = first_column_named(header, "Prepare 2D Date");
  for (auto column : kUpdatedColumns) plan.updated.push_back(first_column_named(header, column));
  const auto names = insert_column_names(header);
  for (const auto& name : names) plan.inserted.push_back(first_column_named(header, name));
  // The column list and the placeholder count both come from insert_column_names, so n columns get
  // n placeholders.
  plan.insert_sql = "INSERT INTO [BRYL].[dbo].[tb_operation_data] (" +
                    joined(insert_column_list(header)) + ") VALUES (" +
                    joined(sql_placeholders(1, names.size())) + ")";
  for (const auto& name : revised_columns_in(header)) {
    plan.revised.push_back(first_column_named(header, name));
  }
  plan.revise_sql = revised_row_update_sql(header);
  return plan;
}

// An empty cell is sent as NULL.
SqlParams text_or_null_params(const Row& row, const std::vector<std::optional<std::size_t>>& at) {
  SqlParams params;
  // The extra slot is for the ID that the revise appends.
  params.reserve(at.size() + 1);
  for (auto column : at) {
    std::string value = cell_at(row, column);
    if (value.empty()) {
      // Unlike the later-step update, which binds an empty cell as empty text.
      params.emplace_back(SqlNullText{});
    } else {
      params.emplace_back(std::move(value));
    }
  }
  return params;
}

// One row's statements, on the link from the pool: the look-up, then the update of the row it
// finds (the revise of its 0390 columns first when the file's is newer) or the insert.
Status push_operation_row_on_link(SqlLink& link, const OperationRowPlan& plan, const Row& row) {
  const std::string batch = cell_at(row, plan.batch);
  SqlParam prepared_bound = SqlNullText{};
  // The look-up's second value is Created_At moved one day back; a Created_At that cannot be
  // parsed binds NULL instead.
  if (auto bound = same_batch_prepared_bound(cell_at(row, plan.created_at))) {
    prepared_bound = std::move(*bound);
  }
  BRYL_TRY(found, run_prepared_sql_rows(link, kOperationLookupSql, {batch, prepared_bound}));

  // A look-up whose first value is not a whole int32 text counts as not found, and the row is then
  // inserted.
  if (auto id = looked_up_operation_id(found)) {
    // The revise runs only when the header has revised columns and the file's Prepare 2D Date is
    // later than the database's. Its parameters end with the ID for the WHERE.
    if (plan.revise_sql && revised_since(found, cell_at(row, plan.prepared))) {
      SqlParams revised = text_or_null_params(row, plan.revised);
      revised.emplace_back(static_cast<std::int64_t>(*id));
      BRYL_TRY_STATUS(run_prepared_sql_rows(link, *plan.revise_sql, revised));
    }
    SqlParams params;
    params.reserve(plan.updated.size() + 1);
    // Empty cells go as empty texts here. The ID, as a 64-bit integer, follows the ten columns.
    for (auto column : plan.updated) params.emplace_back(cell_at(row, column));
    params.emplace_back(static_cast<std::int64_t>(*id));
    BRYL_TRY_STATUS(run_prepared_sql_rows(link, kOperationUpdateSql, params));
    return ok_status();
  }
  // No row found, so the whole row is inserted, with empty cells as NULL.
  BRYL_TRY_STATUS(
      run_prepared_sql_rows(link, plan.insert_sql, text_or_null_params(row, plan.inserted)));
  return ok_status();
}

// Sets "db-on" on the pushed rows of the file as it stands now, so that rows appended or changed
// while the pushes waited on the network are kept as they are. True when the file still holds
// rows to push: rows changed or written offline while this run pushed.
Result<bool> mark_pushed_rows(const fs::path& path, const Row& header, std::size_t flag_column,
                              const std::vector<PushedRow>& pushed) {
  // Other stations write a shared day file too; they take its lock file as well.
  BRYL_TRY(lock, lock_record_file_for_write(path));
  // A file removed since the pushes leaves nothing to mark and nothing left to push.
  if (file_gone(path)) return false;
  BRYL_TRY(table, read_record_file(path));
  // A header changed meanwhile leaves the rows to the next run, whose look-up finds them.
  if (table.header != header) return true;
  bool changed = false;
  // Each pushed row is found again by its cells, so rows that moved because of other writes
  // meanwhile are still marked.
  for (const auto& at : match_pushed_rows(table.rows, pushed)) {
    if (!at) continue;
    // Only the Flag cell changes; the other cells keep what the file holds now.
    table.rows[*at][flag_column] = kDbOn;
    changed = true;
  }
  // Checked after the marking, so it is true only for db-off rows this run did not push, such as
  // rows appended or changed during the pushes.
  const bool left = std::any_of(table.rows.begin(), table.rows.end(), [&](const Row& row) {
    return flag_column < row.size() && record_csv::unwrap_excel_text(row[flag_column]) == kDbOff;
  });
  // Nothing matched, so the file is left as it is.
  if (!changed) return left;
  // The rewrite happens under the same lock as the read above it, so no other writer's change
  // falls between the two.
  BRYL_TRY_STATUS(rewrite_synced_record_file(lock, path, table.header, table.rows));
  return left;
}

asio::awaitable<Status> push_operation_file(DbState& db, const fs::path& path,
                                            const BeforePush& before_push, std::size_t& pushed) {
  // A file gone since it was listed is skipped without error.
  if (file_gone(path)) co_return ok_status();
  auto read = read_locked(path);
  if (!read.ok()) co_return read.error();
  const Table& table = read.value();
  // Flag and Batch Number are required. A file lacking either one ends the phase with that error.
  auto flag = record_column_index(table.header, "Flag");
  if (!flag.ok()) co_return flag.error();
  auto batch = record_column_index(table.header, "Batch Number");
  if (!batch.ok()) co_return batch.error();

  std::vector<std::size_t> to_push;
  for (std::size_t i = 0; i < table.rows.size(); ++i) {
    // Only a Flag that is exactly db-off after unwrapping is pushed; any other flag is left alone.
    if (record_csv::unwrap_excel_text(table.rows[i][flag.value()]) == kDbOff) to_push.push_back(i);
  }
  if (to_push.empty()) co_return ok_status();
  const OperationRowPlan plan = operation_row_plan(table.header);
  // k counts within to_push, so turn k pushes the table row to_push[k].
  auto push = [&](SqlLink& link, std::size_t k) {
    return push_operation_row_on_link(link, plan, table.rows[to_push[k]]);
  };
  // The first turns.done rows succeeded, all before any failure. pushed carries the running count
  // across files for before_push.
  auto turns = co_await push_rows_in_turn(db, to_push.size(), before_push, pushed, push);
  pushed += turns.done;
  std::vector<PushedRow> done;
  done.reserve(turns.done);
  // Keeps each pushed row's index and cells as read, so match_pushed_rows can find it again.
  for (std::size_t k = 0; k < turns.done; ++k) done.push_back({to_push[k], table.rows[to_push[k]]});
  // Rows pushed before a failed push are marked all the same.
  co_return finish_pushed_file(db, std::move(turns.status), !done.empty(), [&] {
    return mark_pushed_rows(path, table.header, flag.value(), done);
  });
}

}  // namespace

// Empty when the header has no column of that name.
std::string record_value_by_header(const Row& header, const Row& row, std::string_view name) {
  return cell_at(row, first_column_named(header, name));
}

// The names of insert_column_names in brackets, in the order and count of insert_sql's
// placeholders.
std::vector<std::string> insert_column_list(const Row& header) {
  std::vector<std::string> out;
  for (const auto& name : insert_column_names(header)) out.push_back(bracketed(name));
  return out;
}

// A failure to create the temporary file becomes a "Failed to update CSV" message, and a write
// failure becomes a CSV error. A flush or rename failure becomes an I/O error. Each one carries
// the failure's text.
AppError synced_rewrite_failure(ReplaceFailure failure) {
  std::string text = failure.error.payload();
  switch (failure.step) {
    case ReplaceStep::CreateTemp:
      return AppError::message("Failed to update CSV: " + text);
    case ReplaceStep::Write:
      return AppError::csv(std::move(text));
    case ReplaceStep::Flush:
    case ReplaceStep::Rename:
      break;
  }
  return AppError::io(std::move(text));
}

Status rewrite_synced_record_file(const RecordWriteLock& held, const fs::path& path,
                                  const Row& header, const std::vector<Row>& rows) {
  return write_record_file(held, path, header, rows, synced_rewrite_failure);
}

// Marks only when at least one row was pushed.
Status finish_pushed_file(DbState& db, Status pushes, bool any_pushed,
                          const std::function<Result<bool>()>& mark) {
  if (!any_pushed) return pushes;
  auto marked = mark();
  // A marking failure is returned only when every push succeeded; otherwise the push error wins,
  // being the earlier one.
  if (!marked.ok()) return pushes.ok() ? Status(std::move(marked).error()) : pushes;
  // Without this they would wait for the next outage, however long the link stays up.
  if (pushes.ok() && marked.value()) db.resync->again_if_running();
  return pushes;
}

// Reads the first field of the first row, whatever its column, as a whole decimal int32. For
// example, "42" gives 42, while "42.0", an empty text or a JSON number gives nullopt.
std::optional<std::int32_t> looked_up_operation_id(const JsonRows& rows) {
  if (rows.empty() || !rows.front().is_object() || rows.front().empty()) return std::nullopt;
  const auto& value = rows.front().begin().value();
  if (!value.is_string()) return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  std::int32_t id = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return id;
}

// Parses a "YYYY-MM-DD HH:MM:SS" text with nothing after it and returns the same clock time one
// day earlier. For example, 00:30:00 on the first of a month gives 00:30:00 on the last day of the
// month before.
std::optional<std::string> same_batch_prepared_bound(std::string_view created_at) {
  int y = 0;
  unsigned mo = 0, d = 0, h = 0, mi = 0, se = 0;
  char tail = 0;
  const std::string text(created_at);
  // Exactly six conversions are required: a seventh means text follows the seconds, and fewer
  // means a part is missing.
  if (std::sscanf(text.c_str(), "%4d-%2u-%2u %2u:%2u:%2u%c", &y, &mo, &d, &h, &mi, &se, &tail) !=
      6) {
    return std::nullopt;
  }
  using namespace std::chrono;
  const year_month_day day{year{y}, month{mo}, std::chrono::day{d}};
  // Rejects impossible dates and times, such as month 13 or 24:00:00.
  if (!day.ok() || h > 23 || mi > 59 || se > 59) return std::nullopt;
  const year_month_day before{sys_days{day} - days{1}};
  // 32 bytes hold the 19 characters with room to spare, since sscanf reads at most four characters
  // for the year.
  char out[32];
  std::snprintf(out, sizeof out, "%04d-%02u-%02u %02u:%02u:%02u", static_cast<int>(before.year()),
                static_cast<unsigned>(before.month()), static_cast<unsigned>(before.day()), h, mi,
                se);
  return std::string(out);
}

// Walks kOperationRecordColumns only up to Oven Time Out Record, leaving out the three columns
// named below.
std::vector<std::string_view> revised_0390_columns() {
  std::vector<std::string_view> out;
  for (auto name : kOperationRecordColumns) {
    if (name == "Oven Time Out Record") break;  // the later steps' columns follow
    // The batch is the key, its quantity never changes, and the date goes with the step update.
    if (name == "Batch Number" || name == "2D Barcode Quantity" || name == "Prepare 2D Date") {
      continue;
    }
    out.push_back(name);
  }
  return out;
}

// For example, revised columns A and B give SET [A] = first, [B] = second, and WHERE [ID] = third.
// That is why one more placeholder is made than there are names.
std::optional<std::string> revised_row_update_sql(const Row& header) {
  const auto names = revised_columns_in(header);
  if (names.empty()) return std::nullopt;
  std::vector<std::string> assignments;
  const auto placeholders = sql_placeholders(1, names.size() + 1);
  for (std::size_t i = 0; i < names.size(); ++i) {
    assignments.push_back(bracketed(names[i]) + " = " + placeholders[i]);
  }
  return "UPDATE [BRYL].[dbo].[tb_operation_data] SET " + joined(assignments) +
         " WHERE [ID] = " + placeholders.back();
}

// Each pushed row claims at most one file row: its old index when that row still holds the same
// cells, otherwise the first unclaimed row with those cells, or nullopt when none is left. So two
// identical pushed rows match two identical file rows, never the same one twice.
std::vector<std::optional<std::size_t>> match_pushed_rows(const std::vector<Row>& rows,
                                                          const std::vector<PushedRow>& pushed) {
  std::vector<bool> taken(rows.size(), false);
  std::vector<std::optional<std::size_t>> out;
  out.reserve(pushed.size());
  for (const auto& p : pushed) {
    std::optional<std::size_t> at;
    if (p.index < rows.size() && !taken[p.index] && rows[p.index] == p.cells) {
      at = p.index;
    } else {
      for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!taken[i] && rows[i] == p.cells) {
          at = i;
          break;
        }
      }
    }
    if (at) taken[*at] = true;
    out.push_back(at);
  }
  return out;
}

// Files are taken in the order of list_operation_record_files, and the first file error ends the
// phase. pushed counts rows across all files for before_push.
asio::awaitable<Result<std::string>> save_data_after_db_down(DbState db, BeforePush before_push) {
  std::size_t pushed = 0;
  for (const auto& path : list_operation_record_files()) {
    auto status = co_await push_operation_file(db, path, before_push, pushed);
    if (!status.ok()) co_return std::move(status).error();
  }
  co_return std::string("success");
}

}  // namespace bryl
