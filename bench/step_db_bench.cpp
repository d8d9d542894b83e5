// One step's database save (the 0400 oven time-out: lock, statement, answer) against the SQL
// Server stand-in, beside the same UPDATE run by a plain ODBC loop over its own connection; and
// the whole save as the page makes it (the database command, then the record-file command,
// through the dispatcher), beside one appended line and that plain UPDATE.
#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>

#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>

#include "integration/db_standin.h"
#include "platform/sql_client.h"
#include "runtime/runtime.h"
#include "services/db/db_connect.h"
#include "services/db/sql_query.h"
#include "services/records/operation_record_columns.h"
#include "services/records/records_location.h"
#include "services/steps/step_time_updates.h"
#include "shell/headless/headless_backend.h"
#include "startup/run.h"
#include "state/db_state.h"
#include "support/run_sync.h"

namespace bryl {
namespace {

using test::run_sync;

std::filesystem::path make_folder() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "bryl-step-bench-XXXXXX").string();
  // If mkdtemp fails, the temp directory itself is returned.
  if (!mkdtemp(pattern.data())) return std::filesystem::temp_directory_path();
  return pattern;
}

// Fixture shared by the database benchmarks and PageSaveBench: the test::StandIn server, a
// DbClient holding the program's connection, two rows inserted at setup, and a separate raw ODBC
// connection.
struct StepBench {
  std::filesystem::path folder = make_folder();
  std::unique_ptr<test::StandIn> standin;
  Runtime runtime;
  DbClient client;
  std::string id;
  std::string plain_id;
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  std::string failure;

  // The steps run in order: start the server, connect, insert the row the program updates, insert
  // the row the plain loop updates, then open ODBC. Each step returns early on error.
  StepBench() {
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
    client.connection = std::move(opened).value();
    // OUTPUT INSERTED.[ID] returns the new row's ID as a one-row result.
    auto inserted =
        run_sync(runtime, query_json_rows(*client.connection,
                                          "INSERT INTO [BRYL].[dbo].[tb_operation_data] "
                                          "([Batch Number]) OUTPUT INSERTED.[ID] VALUES "
                                          "(N'BENCH')",
                                          {}));
    if (!inserted.ok() || inserted->empty()) {
      failure = "the bench row could not be inserted";
      return;
    }
    // The ID is read from the first row's ID field as a string.
    id = (*inserted)[0]["ID"].get<std::string>();
    // Each loop updates a row of its own.
    auto second = run_sync(runtime, query_json_rows(*client.connection,
                                                    "INSERT INTO [BRYL].[dbo].[tb_operation_data] "
                                                    "([Batch Number]) OUTPUT INSERTED.[ID] VALUES "
                                                    "(N'BENCH-PLAIN')",
                                                    {}));
    if (!second.ok() || second->empty()) {
      failure = "the bench row could not be inserted";
      return;
    }
    plain_id = (*second)[0]["ID"].get<std::string>();
    // The plain connection reuses the program connection's host, port, user, password and
    // database.
    auto section = platform::sql_client_section("127.0.0.1", standin->port());
    auto text =
        sql_connection_text({section.value(), test::kStandInUser, test::kStandInPassword, "BRYL"});
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    SQLRETURN rc = SQLDriverConnect(dbc, nullptr, (SQLCHAR*)text.value().c_str(), SQL_NTS, nullptr,
                                    0, nullptr, SQL_DRIVER_NOPROMPT);
    // dbc is already allocated here, so the destructor still disconnects and frees it on failure.
    if (!SQL_SUCCEEDED(rc)) failure = "plain ODBC connection failed";
  }

  ~StepBench() {
    // The connection is released before the server is stopped and the folder removed.
    client.connection.reset();
    standin.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (dbc) {
      SQLDisconnect(dbc);
      SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
    if (env) SQLFreeHandle(SQL_HANDLE_ENV, env);
  }

  // The floor: the same statement with two text parameters, executed and its reply read.
  bool plain_update() {
    SQLHSTMT stmt = nullptr;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    // Parameters are bound by pointer, so operate_by, plain_id and both lengths must stay alive
    // until SQLExecDirect returns. SQL_NTS means each value is read up to its terminating null.
    char operate_by[] = "bench op";
    SQLLEN operate_by_length = SQL_NTS, id_length = SQL_NTS;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, operate_by, 0,
                     &operate_by_length);
    // plain_id is the row inserted as BENCH-PLAIN, so this loop never touches the row the program
    // path updates.
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, plain_id.data(), 0,
                     &id_length);
    const char* sql =
        "UPDATE [BRYL].[dbo].[tb_operation_data] SET [Oven Time out record] = GETDATE(), "
        "[Oven Time Out Record By] = ? WHERE [ID] = ?";
    bool ok = SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS));
    // Drains any further result sets so the statement is finished before its handle is freed.
    while (ok && SQL_SUCCEEDED(SQLMoreResults(stmt))) {
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return ok;
  }
};

StepBench& bench() {
  // The function-local static builds the fixture once, on the first call from either this
  // fixture's benchmarks or PageSaveBench.
  static StepBench b;
  return b;
}

void BM_Step0400DatabaseSave(benchmark::State& state) {
  auto& b = bench();
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  for (auto _ : state) {
    // Each iteration rewrites the oven time-out on the same row, the one inserted as BENCH.
    auto done = run_sync(b.runtime, update_oven_time_out(b.client, b.id, "bench op"));
    if (!done.ok()) return state.SkipWithError(done.error().display().c_str());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Step0400DatabaseSave)->UseRealTime();

void BM_PlainOdbcUpdate(benchmark::State& state) {
  auto& b = bench();
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  for (auto _ : state) {
    if (!b.plain_update()) return state.SkipWithError("plain UPDATE failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainOdbcUpdate)->UseRealTime();

// A program folder whose day file holds a day's worth of rows (kDayRows) with the bench batch in
// the middle, and an application whose DbState holds a connection to the stand-in.
constexpr int kDayRows = 200;

// The app in optional is built only after the shared StepBench setup succeeds. root is made before
// any other member is initialised.
struct PageSaveBench {
  std::filesystem::path root = make_folder();
  std::optional<shell::App> app;
  std::string id;
  // Today's local record file name, fixed when the fixture is built.
  std::string file_name = record_file_name(today_local());
  std::filesystem::path raw_file = root / "raw.csv";
  std::string failure;

  PageSaveBench() {
    // use() points the environment at root first, so the empty bryl file and the day file written
    // through the commands land under it.
    use();
    std::ofstream(root / "bryl").put('\n');
    // bench() supplies the server port and the row id reused here, building StepBench if it does
    // not exist yet.
    auto& b = bench();
    if (!b.failure.empty()) {
      failure = b.failure;
      return;
    }
    app.emplace(assemble_app_builder().build(shell::AppContext{},
                                             std::make_unique<shell::HeadlessBackend>()));
    DbConnectionDetail detail{"127.0.0.1", b.standin->port(), test::kStandInUser,
                              test::kStandInPassword, "BRYL"};
    // A second connection, owned by the app's DbState, so the dispatcher path uses its own link
    // rather than StepBench's.
    auto opened = run_sync(app->runtime(), connect_db(detail, app->runtime().blocking_pool()));
    if (!opened.ok()) {
      failure = opened.error().display();
      return;
    }
    app->state<DbState>().client->connection = std::move(opened).value();
    id = b.id;
    // The loop stops at the first answer that is not success.
    for (int r = 0; r < kDayRows && failure.empty(); ++r) {
      // Row kDayRows / 2 = 100 gets batch BENCH, the one the 0400 file update looks up. The other
      // rows are DAY-0 to DAY-199, skipping 100.
      const std::string batch = r == kDayRows / 2 ? "BENCH" : "DAY-" + std::to_string(r);
      nlohmann::ordered_json payload = {{"Part Number", "0042"},
                                        {"Batch Number", batch},
                                        {"Prepare 2D Date", "2026-12-16 08:00:00"}};
      // Rows are written through the same insert command the page uses, with the flag db-on.
      if (call("insert_file_from_operation_0390", {{"payload", payload}, {"flag", "db-on"}}) !=
          "success") {
        failure = "the day file could not be written";
      }
    }
    std::ofstream raw(raw_file, std::ios::binary);
    // The raw file starts with the column names, each followed by a comma.
    for (const auto& name : operation_record_columns()) raw << name << ',';
    raw << '\n';
  }
  ~PageSaveBench() {
    // The app is destroyed before its folder is removed.
    app.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  // Both variables are process-wide, so page_save() calls this again on each access to keep them
  // pointing at this root.
  void use() const {
    setenv("APPIMAGE", (root / "bryl").c_str(), 1);
    setenv("LOCALAPPDATA", (root / "local").c_str(), 1);
  }

  // The answer's text, waited for as the page waits for it.
  std::string call(const std::string& name, nlohmann::ordered_json body) {
    // Blocks the calling thread by spinning until the answer callback has run. The release/acquire
    // pair makes text visible here.
    std::atomic<bool> done{false};
    std::string text;
    app->handle_call(shell::CommandCall{name, std::move(body), [&](CommandAnswer a) {
                                          // String answers are taken as they are and other answers
                                          // are dumped as JSON, so the result can be compared
                                          // directly against success.
                                          text = a.value.is_string() ? a.value.get<std::string>()
                                                                     : a.value.dump();
                                          done.store(true, std::memory_order_release);
                                        }});
    while (!done.load(std::memory_order_acquire)) {
    }
    return text;
  }

  // The floor of the file half: one line of the 51 columns appended, no rewrite, no sync.
  bool raw_append() const {
    std::FILE* f = std::fopen(raw_file.c_str(), "ab");
    if (!f) return false;
    // The line has 51 fields: the BENCH batch and then 50 copies of one short value.
    std::string line = "=\"BENCH\"";
    for (int c = 1; c < 51; ++c) line += ",=\"v\"";
    line += '\n';
    const bool ok = std::fwrite(line.data(), 1, line.size(), f) == line.size();
    // fclose runs even when the write fell short, and both must succeed for true.
    return std::fclose(f) == 0 && ok;
  }
};

PageSaveBench& page_save() {
  static PageSaveBench instance;
  // Runs again on every access, so the environment points at this root whichever benchmark ran
  // before.
  instance.use();
  return instance;
}

void BM_Step0400PageSave(benchmark::State& state) {
  auto& p = page_save();
  if (!p.failure.empty()) return state.SkipWithError(p.failure.c_str());
  for (auto _ : state) {
    // Both commands must answer success. || short-circuits, so the file update runs only after the
    // database update succeeded.
    if (p.call("update_db_from_operation_0400", {{"id", p.id}, {"operateBy", "bench op"}}) !=
            "success" ||
        p.call("update_file_from_operation_0400", {{"fileName", p.file_name},
                                                   {"batchNumber", "BENCH"},
                                                   {"operateBy", "bench op"},
                                                   {"flag", "db-on"}}) != "success") {
      return state.SkipWithError("the save failed");
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Step0400PageSave)->UseRealTime();

void BM_RawAppendAndUpdate(benchmark::State& state) {
  auto& p = page_save();
  if (!p.failure.empty()) return state.SkipWithError(p.failure.c_str());
  auto& b = bench();
  for (auto _ : state) {
    // The plain UPDATE works on plain_id, not on the page's row, and the append goes to raw.csv,
    // not to the day file.
    if (!p.raw_append() || !b.plain_update()) return state.SkipWithError("raw writes failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawAppendAndUpdate)->UseRealTime();

}  // namespace
}  // namespace bryl
