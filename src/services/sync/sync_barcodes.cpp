#include "services/sync/sync_barcodes.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "platform/os_error_text.h"
#include "services/db/sql_query.h"
#include "services/files/atomic_file.h"
#include "services/files/file_bytes.h"
#include "services/records/record_files.h"

namespace bryl {

namespace fs = std::filesystem;
using record_csv::Row;

namespace {

constexpr const char* kDbOff = "db-off";
constexpr const char* kDbOn = "db-on";

bool file_gone(const fs::path& path) {
  std::error_code ec;
  (void)fs::status(path, ec);
  return static_cast<bool>(ec);
}

// Header names and fields trimmed.
Result<std::vector<BarcodeRecord>> read_barcode_file(const fs::path& path) {
  auto read = try_read_file_bytes(path);
  if (auto* failed = std::get_if<FileReadFailure>(&read)) {
    if (failed->step == ReadStep::Open) {
      return AppError::message("Open error: " + os_error_text(failed->os_error));
    }
    return AppError::io(os_error_text(failed->os_error));
  }
  BRYL_TRY(text, record_csv::decode_record_bytes(std::get<std::string>(read)));
  BRYL_TRY(table, record_csv::parse_table(text, {.trim = true}));
  return read_barcode_records(table);
}

Result<std::vector<BarcodeRecord>> read_locked(const fs::path& path) {
  auto lock = lock_file_path(path);
  return read_barcode_file(path);
}

// The file's value of "Matrix ID" once the record is pushed.
struct PushedBarcode {
  PushedRow row;
  std::string matrix_id;
};

// The operation row ID of each batch looked up in this phase. The phase inserts no operation
// row, so the answer for a batch holds for all of its rows.
using BatchIds = std::map<std::string, std::optional<std::int32_t>>;

// On the link from the pool; the batch's ID is looked up at its first record only.
Result<std::string> push_barcode_record_on_link(SqlLink& link, const BarcodeRecord& record,
                                                BatchIds& batch_ids) {
  auto known = batch_ids.find(record.batch_no);
  if (known == batch_ids.end()) {
    BRYL_TRY(found, run_prepared_sql_rows(link, kBarcodeLookupSql, {record.batch_no}));
    known = batch_ids.emplace(record.batch_no, looked_up_operation_id(found)).first;
  }
  const std::optional<std::int32_t> id = known->second;
  const std::string db_value = id ? std::to_string(*id) : std::string("0");
  const SqlParams values = {record.batch_no, record.barcode_2d, db_value, record.scan_time,
                            record.result};
  BRYL_TRY_STATUS(run_prepared_sql_rows(link, kBarcodeInsertSql, values));
  return id ? db_value : std::string("Not Found");
}

// Sets the found ID and "db-on" on the pushed records of the file as it stands now, keeping
// records appended or changed meanwhile; the file is written with the six columns only. True
// when the file still holds records to push, written offline while this run pushed.
Result<bool> mark_pushed_records(const fs::path& path, const std::vector<PushedBarcode>& pushed) {
  // Other stations write a shared day file too; they take its lock file as well.
  BRYL_TRY(lock, lock_record_file_for_write(path));
  if (file_gone(path)) return false;
  BRYL_TRY(records, read_barcode_file(path));
  std::vector<Row> rows;
  rows.reserve(records.size());
  for (const auto& r : records) rows.push_back(barcode_record_row(r));
  std::vector<PushedRow> as_read;
  for (const auto& p : pushed) as_read.push_back(p.row);
  const auto matches = match_pushed_rows(rows, as_read);
  bool changed = false;
  for (std::size_t k = 0; k < matches.size(); ++k) {
    if (!matches[k]) continue;
    records[*matches[k]].matrix_id = pushed[k].matrix_id;
    records[*matches[k]].flag = kDbOn;
    changed = true;
  }
  const bool left = std::any_of(records.begin(), records.end(),
                                [](const BarcodeRecord& r) { return r.flag == kDbOff; });
  if (!changed) return left;
  rows.clear();
  for (const auto& r : records) rows.push_back(barcode_record_row(r));
  BRYL_TRY_STATUS(rewrite_synced_record_file(lock, path, barcode_record_header(), rows));
  return left;
}

asio::awaitable<Status> push_barcode_file(DbState& db, const fs::path& path,
                                          const BeforePush& before_push, std::size_t& pushed,
                                          BatchIds& batch_ids) {
  if (file_gone(path)) co_return ok_status();
  auto read = read_locked(path);
  if (!read.ok()) co_return read.error();
  const auto& records = read.value();

  std::vector<std::size_t> to_push;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].flag == kDbOff) to_push.push_back(i);
  }
  if (to_push.empty()) co_return ok_status();
  std::vector<std::string> matrix_ids;
  matrix_ids.reserve(to_push.size());
  auto push = [&](SqlLink& link, std::size_t k) -> Status {
    BRYL_TRY(matrix_id, push_barcode_record_on_link(link, records[to_push[k]], batch_ids));
    matrix_ids.push_back(std::move(matrix_id));
    return ok_status();
  };
  auto turns = co_await push_rows_in_turn(db, to_push.size(), before_push, pushed, push);
  pushed += turns.done;
  std::vector<PushedBarcode> done;
  done.reserve(turns.done);
  for (std::size_t k = 0; k < turns.done; ++k) {
    const std::size_t i = to_push[k];
    done.push_back({{i, barcode_record_row(records[i])}, std::move(matrix_ids[k])});
  }
  co_return finish_pushed_file(db, std::move(turns.status), !done.empty(),
                               [&] { return mark_pushed_records(path, done); });
}

}  // namespace

asio::awaitable<Result<std::string>> save_data_barcode_after_db_down(DbState db,
                                                                     BeforePush before_push) {
  std::size_t pushed = 0;
  BatchIds batch_ids;
  for (const auto& path : list_barcode_record_files()) {
    auto status = co_await push_barcode_file(db, path, before_push, pushed, batch_ids);
    if (!status.ok()) co_return std::move(status).error();
  }
  co_return std::string("success");
}

}  // namespace bryl
