// The resynchronisation of 10,000 operation rows and of 10,000 scan rows (50 batches of 200)
// written while the database was unreachable, against the SQL Server stand-in, beside the floor:
// the same number of single-row inserts sent by a plain loop over the same connection.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <ctime>
#include <fstream>
#include <memory>

#include "integration/db_standin.h"
#include "runtime/runtime.h"
#include "services/db/db_connect.h"
#include "services/db/sql_query.h"
#include "services/records/operation_record_columns.h"
#include "services/records/record_files.h"
#include "services/sync/sync_barcodes.h"
#include "services/sync/sync_operations.h"
#include "state/db_state.h"
#include "support/run_sync.h"

namespace bryl {
namespace {

namespace fs = std::filesystem;
using record_csv::Row;
using test::run_sync;

// Rows per resync. write_offline_scans splits them into kRows / kScansPerBatch = 50 batches of 200
// scans.
constexpr int kRows = 10000;
constexpr int kScansPerBatch = 200;

fs::path make_folder() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "bryl-resync-bench-XXXXXX").string();
  // If mkdtemp fails, the temp directory itself becomes the program folder.
  if (!mkdtemp(pattern.data())) return std::filesystem::temp_directory_path();
  return pattern;
}

// Local time one hour back, formatted as YYYY-MM-DD HH:MM:SS and used as Prepare 2D Date so the
// rows count as recently prepared.
std::string an_hour_ago() {
  std::time_t t = std::time(nullptr) - 3600;
  std::tm tm{};
  // localtime_r fills the caller's tm rather than a shared static buffer.
  localtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

// The program placed in a temporary folder, so its record files are the benchmark's own.
struct Bench {
  fs::path folder = make_folder();
  std::unique_ptr<test::StandIn> standin;
  Runtime runtime;
  DbState db;
  std::string failure;

  // APPIMAGE and LOCALAPPDATA are pointed into the temp folder, and an empty bryl file is created,
  // before the server starts.
  Bench() {
    setenv("APPIMAGE", (folder / "bryl").c_str(), 1);
    setenv("LOCALAPPDATA", (folder / "cache").c_str(), 1);
    std::ofstream(folder / "bryl") << "";
    standin = std::make_unique<test::StandIn>(folder);
    failure = standin->start();
    if (!failure.empty()) return;
    DbConnectionDetail detail{"127.0.0.1", standin->port(), test::kStandInUser,
                              test::kStandInPassword, "BRYL"};
    auto opened = run_sync(runtime, connect_db(detail, runtime.blocking_pool()));
    if (!opened.ok()) {
      failure = opened.error().display();
      return;
    }
    // The connection is stored in db.client, where the resync functions reach it through DbState.
    db.client->connection = std::move(opened).value();
  }

  ~Bench() {
    // The connection is dropped before the server is stopped and the folder removed.
    db.client->connection.reset();
    standin.reset();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  // Dereferences the stored connection, so it is valid only when setup succeeded.
  SqlConnection& link() { return *db.client->connection; }

  // Runs one statement to completion. On error it stores the message in failure, so callers can
  // pass it to SkipWithError.
  bool run(std::string statement, SqlParams params = {}) {
    auto done = run_sync(runtime, query_json_rows(link(), std::move(statement), std::move(params)));
    if (!done.ok()) failure = done.error().display();
    return done.ok();
  }

  bool clear_table() { return run("DELETE FROM [BRYL].[dbo].[tb_operation_data]"); }

  // The batches' operation rows, as the operation phase leaves them, and one day's barcode file
  // of their scans saved offline.
  bool write_offline_scans() {
    // Both tables are emptied, tb_barcode first. || stops at the first failure.
    if (!run("DELETE FROM [BRYL].[dbo].[tb_barcode]") || !clear_table()) return false;
    const std::string prepared = an_hour_ago();
    const int batches = kRows / kScansPerBatch;
    // One tb_operation_data row per batch, SB0 to SB49, each with the recent prepare date.
    for (int b = 0; b < batches; ++b) {
      if (!run("INSERT INTO [BRYL].[dbo].[tb_operation_data] ([Batch Number], [Prepare 2D Date]) "
               "VALUES (@P1, @P2)",
               {"SB" + std::to_string(b), prepared})) {
        return false;
      }
    }
    // The barcode folder is removed and recreated on every call, so this is the only file in it.
    const fs::path path = folder / "BRYL_Barcode_Records" / "2026-12" / "Record_2026_12_15.csv";
    fs::remove_all(folder / "BRYL_Barcode_Records");
    fs::create_directories(path.parent_path());
    std::vector<Row> rows;
    // The reserve is batches larger than kRows, but only kRows rows are pushed.
    rows.reserve(kRows + batches);
    for (int b = 0; b < batches; ++b) {
      const std::string batch = "SB" + std::to_string(b);
      for (int k = 0; k < kScansPerBatch; ++k) {
        // Each scan row holds the batch, a code of the form batch-CODE-k, a dash, a fixed scan
        // time, PASS and the flag db-off.
        rows.push_back(barcode_record_row({batch, batch + "-CODE-" + std::to_string(k), "-",
                                           "2026-12-15 09:00:00", "PASS", "db-off"}));
      }
    }
    // The file is rewritten under the lock from lock_record_file_for_write, which
    // rewrite_synced_record_file takes as its first argument.
    auto lock = lock_record_file_for_write(path);
    if (!lock.ok()) {
      failure = lock.error().display();
      return false;
    }
    auto written = rewrite_synced_record_file(*lock, path, barcode_record_header(), rows);
    if (!written.ok()) failure = written.error().display();
    return written.ok();
  }

  // One day's file of rows as the steps write them offline: each its own batch, prepared
  // within the last two days, with the 0390 and oven columns filled.
  bool write_offline_file() {
    // The folder is removed and recreated on every call, so the file holds exactly kRows rows
    // after the append.
    const fs::path path = folder / "BRYL_Records" / "2026-12" / "Record_2026_12_15.csv";
    fs::remove_all(folder / "BRYL_Records");
    fs::create_directories(path.parent_path());
    const auto& names = operation_record_columns();
    // The header is the program's own column list, so the rows follow operation_record_columns.
    const Row header(names.begin(), names.end());
    const std::string prepared = an_hour_ago();
    std::vector<Row> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
      Row row(header.size());
      for (std::size_t c = 0; c < header.size(); ++c) {
        const std::string& name = header[c];
        std::string value;
        // Four columns get fixed forms. Other columns below index 27 get the first four characters
        // of their name plus i % 97 (row 100 ends in 3). Columns from 27 on stay empty.
        if (name == "Batch Number")
          value = "RB" + std::to_string(i);
        else if (name == "Prepare 2D Date")
          value = prepared;
        else if (name == "Oven Time Out Record")
          value = "2026-12-15 08:10:00";
        else if (name == "Flag")
          value = "db-off";
        else if (c < 27)
          value = name.substr(0, 4) + std::to_string(i % 97);
        // Every value, empty ones included, goes through excel_text.
        row[c] = record_csv::excel_text(value);
      }
      rows.push_back(std::move(row));
    }
    auto written = append_to_record_file(path, header, rows);
    if (!written.ok()) failure = written.error().display();
    return written.ok();
  }
};

Bench& bench() {
  // The function-local static builds one fixture, shared by all three benchmarks.
  static Bench b;
  return b;
}

void BM_ResyncOperationRows(benchmark::State& state) {
  auto& b = bench();
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  for (auto _ : state) {
    // Timing is paused so that clearing and writing the file are not measured; only
    // save_data_after_db_down is.
    state.PauseTiming();
    if (!b.clear_table() || !b.write_offline_file()) return state.SkipWithError(b.failure.c_str());
    state.ResumeTiming();
    auto pushed = run_sync(b.runtime, save_data_after_db_down(b.db));
    if (!pushed.ok()) return state.SkipWithError(pushed.error().display().c_str());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
// Iterations(2) fixes the run at two full resyncs.
BENCHMARK(BM_ResyncOperationRows)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ResyncScanRows(benchmark::State& state) {
  auto& b = bench();
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  for (auto _ : state) {
    state.PauseTiming();
    // write_offline_scans also empties both tables, so each iteration starts from the same state.
    if (!b.write_offline_scans()) return state.SkipWithError(b.failure.c_str());
    state.ResumeTiming();
    auto pushed = run_sync(b.runtime, save_data_barcode_after_db_down(b.db));
    if (!pushed.ok()) return state.SkipWithError(pushed.error().display().c_str());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ResyncScanRows)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_PlainSingleRowInserts(benchmark::State& state) {
  auto& b = bench();
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  // Computed once, outside the timed loop.
  const std::string prepared = an_hour_ago();
  for (auto _ : state) {
    state.PauseTiming();
    if (!b.clear_table()) return state.SkipWithError(b.failure.c_str());
    state.ResumeTiming();
    // The loop runs as one coroutine on the runtime and awaits each INSERT before sending the
    // next, one round trip per row.
    auto sent = run_sync(b.runtime, [&]() -> asio::awaitable<Status> {
      for (int i = 0; i < kRows; ++i) {
        SqlParams values = {"RB" + std::to_string(i), prepared};
        auto inserted = co_await query_json_rows(
            b.link(),
            "INSERT INTO [BRYL].[dbo].[tb_operation_data] ([Batch Number], [Prepare 2D Date]) "
            "VALUES (@P1, @P2)",
            std::move(values));
        // The first failed insert ends the loop, and its error becomes the Status.
        if (!inserted.ok()) co_return std::move(inserted).error();
      }
      co_return ok_status();
    }());
    if (!sent.ok()) return state.SkipWithError(sent.error().display().c_str());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_PlainSingleRowInserts)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace bryl
