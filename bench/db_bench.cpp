// Statements through query_json_rows against the SQL Server stand-in, beside the same work done
// by a plain ODBC loop that builds no JSON: a one-row SELECT, and reading a 10,000-row result.
#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <future>
#include <memory>
#include <optional>

#include "integration/db_standin.h"
#include "platform/sql_client.h"
#include "runtime/runtime.h"
#include "services/db/db_connect.h"
#include "services/db/sql_query.h"
#include "support/run_sync.h"

namespace bryl {
namespace {

constexpr int kManyRows = 10000;

using test::run_sync;

// One stand-in, one program connection and one plain ODBC connection for the whole run.
std::filesystem::path make_folder() {
  // mkdtemp rewrites the trailing XXXXXX in place, so the pattern is kept in a std::string and its
  // buffer is written through data().
  std::string pattern = (std::filesystem::temp_directory_path() / "bryl-db-bench-XXXXXX").string();
  // If the folder cannot be made, the temp directory itself is returned and becomes the folder the
  // fixture works in.
  if (!mkdtemp(pattern.data())) return std::filesystem::temp_directory_path();
  return pattern;
}

// Shared fixture: the test::StandIn server, the program's SqlConnection and a separate raw ODBC
// connection to the same server. failure holds the first setup error, and each benchmark below
// skips when it is non-empty.
struct Bench {
  std::filesystem::path folder = make_folder();
  std::unique_ptr<test::StandIn> standin;
  Runtime runtime;
  std::unique_ptr<SqlConnection> connection;
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  std::string failure;

  // The steps run in order and each returns early on error: start the server, connect through
  // connect_db, seed the table through that connection, then open the plain ODBC connection.
  Bench() {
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
    connection = std::move(opened).value();
    if (!seed()) return;
    // The plain connection text uses the same host, port, user, password and database as the
    // program's connection.
    auto section = platform::sql_client_section("127.0.0.1", standin->port());
    auto text =
        sql_connection_text({section.value(), test::kStandInUser, test::kStandInPassword, "BRYL"});
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    // ODBC 3 behaviour must be set on the environment before a connection handle is allocated from
    // it.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    SQLRETURN rc = SQLDriverConnect(dbc, nullptr, (SQLCHAR*)text.value().c_str(), SQL_NTS, nullptr,
                                    0, nullptr, SQL_DRIVER_NOPROMPT);
    // Only this last step can fail while dbc is allocated, so the destructor still disconnects and
    // frees it.
    if (!SQL_SUCCEEDED(rc)) failure = "plain ODBC connection failed";
  }

  // Empties tb_barcode, then inserts kManyRows rows in multi-row INSERTs of 100 rows, one
  // statement per block. Returns false with failure set on the first error.
  bool seed() {
    auto cleared = run_sync(
        runtime, query_json_rows(*connection, "DELETE FROM [BRYL].[dbo].[tb_barcode]", {}));
    if (!cleared.ok()) {
      failure = cleared.error().display();
      return false;
    }
    // kManyRows / 100 is integer division, so kManyRows must stay a multiple of 100 or the rows of
    // a partial last block are not inserted.
    for (int block = 0; block < kManyRows / 100; ++block) {
      std::string sql =
          "INSERT INTO [BRYL].[dbo].[tb_barcode] ([Batch no.], [2D Barcode], [Matrix ID], "
          "[Scan Time], [Result]) VALUES ";
      for (int i = 0; i < 100; ++i) {
        // Example: block 3, i 7 gives n = 307, batch B6 (307 / 50), code 2D307 and Matrix ID 307.
        // Every 50 consecutive rows share one batch value.
        int n = block * 100 + i;
        if (i) sql += ", ";
        sql += "(N'B" + std::to_string(n / 50) + "', N'2D" + std::to_string(n) + "', " +
               std::to_string(n) + ", N'2026-12-05 07:08:09', N'OK')";
      }
      auto inserted = run_sync(runtime, query_json_rows(*connection, sql, {}));
      if (!inserted.ok()) {
        failure = inserted.error().display();
        return false;
      }
    }
    return true;
  }

  // The server is stopped and its folder removed before the ODBC handles are released. dbc and env
  // are freed only if they were allocated.
  ~Bench() {
    standin.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (dbc) {
      SQLDisconnect(dbc);
      SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
    if (env) SQLFreeHandle(SQL_HANDLE_ENV, env);
  }

  // The floor: execute, fetch every row, read every column as text, build nothing.
  std::size_t plain(const char* sql) {
    // A fresh statement handle is used per call and freed at the end, whether or not the execute
    // succeeded.
    SQLHSTMT stmt = nullptr;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    std::size_t rows = 0;
    if (SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS))) {
      SQLSMALLINT columns = 0;
      SQLNumResultCols(stmt, &columns);
      // One 512-byte buffer is overwritten for every column. Longer values come back truncated and
      // the indicator is never read, because only the cost of fetching and reading is measured.
      char buffer[512];
      SQLLEN indicator = 0;
      while (SQL_SUCCEEDED(SQLFetch(stmt))) {
        for (SQLUSMALLINT c = 1; c <= columns; ++c) {
          SQLGetData(stmt, c, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
        }
        // The row count is what the 10,000-row benchmark compares against kManyRows.
        ++rows;
      }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return rows;
  }
};

// The function-local static builds the fixture once, on the first benchmark that runs, and
// destroys it at program exit.
Bench& bench() {
  static Bench b;
  return b;
}

const char* kOneRow = "SELECT 1 AS x";
// TOP 10000 matches kManyRows. WITH(NOLOCK) reads without waiting on row locks.
const char* kAllRows =
    "SELECT TOP 10000 [Id], [Batch no.], [2D Barcode], [Matrix ID], [Scan Time], [Result] "
    "FROM [BRYL].[dbo].[tb_barcode] WITH(NOLOCK)";

void BM_QueryJsonRowsOneRow(benchmark::State& state) {
  auto& b = bench();
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  for (auto _ : state) {
    auto rows = run_sync(b.runtime, query_json_rows(*b.connection, kOneRow, {}));
    // DoNotOptimize keeps the result so the call cannot be dropped. ok() is not checked in this
    // loop.
    benchmark::DoNotOptimize(rows);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QueryJsonRowsOneRow)->UseRealTime();

void BM_PlainOdbcOneRow(benchmark::State& state) {
  auto& b = bench();
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  for (auto _ : state) benchmark::DoNotOptimize(b.plain(kOneRow));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainOdbcOneRow)->UseRealTime();

void BM_QueryJsonRows10000Rows(benchmark::State& state) {
  auto& b = bench();
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  for (auto _ : state) {
    auto rows = run_sync(b.runtime, query_json_rows(*b.connection, kAllRows, {}));
    // An error, or any row count other than kManyRows, ends the benchmark, so timings are reported
    // only for complete reads.
    if (!rows.ok() || rows->size() != kManyRows) return state.SkipWithError("short result");
  }
  // Items are rows, so the reported rate is rows per second.
  state.SetItemsProcessed(state.iterations() * kManyRows);
}
BENCHMARK(BM_QueryJsonRows10000Rows)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PlainOdbc10000Rows(benchmark::State& state) {
  auto& b = bench();
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  for (auto _ : state) {
    if (b.plain(kAllRows) != kManyRows) return state.SkipWithError("short result");
  }
  state.SetItemsProcessed(state.iterations() * kManyRows);
}
BENCHMARK(BM_PlainOdbc10000Rows)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bryl
