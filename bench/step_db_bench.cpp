// One step's database save (the 0400 oven time-out: lock, statement, answer) against the SQL
// Server stand-in, beside the same UPDATE run by a plain ODBC loop over its own connection.
#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>

#include <memory>

#include "integration/db_standin.h"
#include "platform/sql_client.h"
#include "runtime/runtime.h"
#include "services/db/db_connect.h"
#include "services/db/sql_query.h"
#include "services/steps/step_time_updates.h"
#include "state/db_state.h"
#include "support/run_sync.h"

namespace bryl {
namespace {

using test::run_sync;

std::filesystem::path make_folder() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "bryl-step-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return std::filesystem::temp_directory_path();
  return pattern;
}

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
    auto section = platform::sql_client_section("127.0.0.1", standin->port());
    auto text =
        sql_connection_text({section.value(), test::kStandInUser, test::kStandInPassword, "BRYL"});
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    SQLRETURN rc = SQLDriverConnect(dbc, nullptr, (SQLCHAR*)text.value().c_str(), SQL_NTS, nullptr,
                                    0, nullptr, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) failure = "plain ODBC connection failed";
  }

  ~StepBench() {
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
    char operate_by[] = "bench op";
    SQLLEN operate_by_length = SQL_NTS, id_length = SQL_NTS;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, operate_by, 0,
                     &operate_by_length);
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, plain_id.data(), 0,
                     &id_length);
    const char* sql =
        "UPDATE [BRYL].[dbo].[tb_operation_data] SET [Oven Time out record] = GETDATE(), "
        "[Oven Time Out Record By] = ? WHERE [ID] = ?";
    bool ok = SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS));
    while (ok && SQL_SUCCEEDED(SQLMoreResults(stmt))) {
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return ok;
  }
};

StepBench& bench() {
  static StepBench b;
  return b;
}

void BM_Step0400DatabaseSave(benchmark::State& state) {
  auto& b = bench();
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  for (auto _ : state) {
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

}  // namespace
}  // namespace bryl
