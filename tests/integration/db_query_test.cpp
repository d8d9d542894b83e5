/*
 * Runs queries through one SqlConnection per test and checks the JSON rows they return. The
 * fixture connects in SetUp with test_link_options, so a slow machine does not cut the login
 * short. query runs query_json_rows to its end, and rows_text dumps the rows, or an error text,
 * for a direct comparison. The tests cover the text or null value each column type becomes, rows
 * spread over several result sets, parameter binding, a prepared statement run many times, and a
 * timed-out ping that must not disturb the next statement.
 */
#include <gtest/gtest.h>

#include "integration/db_fixture.h"
#include "services/db/db_connect.h"
#include "services/db/sql_query.h"

namespace bryl {
namespace {

using nlohmann::ordered_json;
using test::run_sync;

class DbQuery : public test::SharedStandInTest<DbQuery> {
 protected:
  // The base SetUp asserts that the server started; on a fatal failure there, no connect is
  // attempted.
  void SetUp() override {
    SharedStandInTest::SetUp();
    if (HasFatalFailure()) return;
    auto opened =
        run_sync(runtime_, connect_db(test::standin_detail(standin_->port()),
                                      runtime_.blocking_pool(), test::test_link_options()));
    ASSERT_TRUE(opened.ok()) << opened.error().display();
    connection_ = std::move(opened).value();
  }

  Result<JsonRows> query(std::string statement, SqlParams params = {}) {
    return run_sync(runtime_,
                    query_json_rows(*connection_, std::move(statement), std::move(params)));
  }
  // A failed query yields "error: " plus its display text, so one string comparison covers success
  // and failure.
  std::string rows_text(std::string statement, SqlParams params = {}) {
    auto rows = query(std::move(statement), std::move(params));
    if (!rows.ok()) return "error: " + rows.error().display();
    return ordered_json(rows.value()).dump();
  }

  Runtime runtime_;
  std::unique_ptr<SqlConnection> connection_;
};

TEST_F(DbQuery, ValuesOfEachColumnTypeBecomeTextsOrNull) {
  struct Case {
    const char* expression;
    ordered_json value;
  };
  // The expected values show the rules. A DATETIME on 1900-01-01, even at half a second, becomes
  // empty text, while the next day keeps its text. A DATETIME keeps whole seconds only, so .997 is
  // dropped. BIT becomes "true" or "false", and a FLOAT prints without exponent or trailing ".0".
  // TINYINT, REAL, DECIMAL, NUMERIC and a bare 1.50 all come back null.
  const std::vector<Case> cases = {
      {"N'abc'", "abc"},
      {"CAST(NULL AS NVARCHAR(10))", nullptr},
      {"CAST('1900-01-01 00:00:00' AS DATETIME)", ""},
      {"CAST('1900-01-01 00:00:00.500' AS DATETIME)", ""},
      {"CAST('1900-01-02 00:00:00' AS DATETIME)", "1900-01-02 00:00:00"},
      {"CAST('2026-12-05 07:08:09.997' AS DATETIME)", "2026-12-05 07:08:09"},
      {"CAST('1900-01-01' AS DATE)", "1900-01-01"},
      {"CAST(1 AS BIT)", "true"},
      {"CAST(0 AS BIT)", "false"},
      {"CAST(NULL AS BIT)", nullptr},
      {"CAST(-5 AS INT)", "-5"},
      {"CAST(-32768 AS SMALLINT)", "-32768"},
      {"CAST(9223372036854775807 AS BIGINT)", "9223372036854775807"},
      {"CAST(2.0 AS FLOAT)", "2"},
      {"CAST(0.1 AS FLOAT)", "0.1"},
      {"CAST(1e20 AS FLOAT)", "100000000000000000000"},
      {"CAST(5 AS TINYINT)", nullptr},
      {"1.50", nullptr},
      {"CAST(1.5 AS REAL)", nullptr},
      {"CAST(1.5 AS DECIMAL(5,2))", nullptr},
      {"CAST(2 AS NUMERIC(5,0))", nullptr},
  };
  for (const auto& c : cases) {
    auto rows = query(std::string("SELECT ") + c.expression + " AS v");
    ASSERT_TRUE(rows.ok()) << c.expression << ": " << rows.error().display();
    ASSERT_EQ(rows->size(), 1u) << c.expression;
    EXPECT_EQ(rows->front()["v"], c.value) << c.expression;
  }
}

TEST_F(DbQuery, RealColumnsOfTheStationTables) {
  // The table is emptied first, so the inserted row is the only one.
  ASSERT_TRUE(query("DELETE FROM [BRYL].[dbo].[tb_operation_data]").ok());
  auto inserted = query(
      "INSERT INTO [BRYL].[dbo].[tb_operation_data] ([Batch Number], [Prepare 2D Date], "
      "[Oven Time Out Record]) OUTPUT INSERTED.[ID] VALUES (@P1, @P2, @P3)",
      {std::string("B-007"), std::string("2026-12-05 07:08:09"), std::string("")});
  ASSERT_TRUE(inserted.ok()) << inserted.error().display();
  ASSERT_EQ(inserted->size(), 1u);
  // The ID comes back as text; std::stoll turns it into an integer parameter for the WHERE.
  const std::string id = inserted->front()["ID"].get<std::string>();
  EXPECT_EQ(rows_text("SELECT [ID], [Batch Number], [Prepare 2D Date], [Oven Time Out Record], "
                      "[Shift] FROM [BRYL].[dbo].[tb_operation_data] WITH(NOLOCK) WHERE [ID] = @P1",
                      {std::stoll(id)}),
            R"([{"ID":")" + id +
                R"(","Batch Number":"B-007","Prepare 2D Date":"2026-12-05 07:08:09",)"
                R"("Oven Time Out Record":"","Shift":null}])");
}

TEST_F(DbQuery, RowsOfEveryResultSetInOrder) {
  // With repeated names the last value wins but the key keeps its first position: x is set to "1",
  // y to "2", then x is overwritten with "3", giving {"x":"3","y":"2"}.
  EXPECT_EQ(rows_text("SELECT 1 AS x, 2 AS y, 3 AS x"), R"([{"x":"3","y":"2"}])");
  // Rows of all result sets are joined in order into one array. A statement with no result set,
  // such as a DELETE, gives "[]".
  EXPECT_EQ(rows_text("SELECT 1 AS a; SELECT 2 AS b UNION ALL SELECT 3"),
            R"([{"a":"1"},{"b":"2"},{"b":"3"}])");
  EXPECT_EQ(rows_text("SELECT 1 AS a WHERE 1 = 0"), "[]");
  EXPECT_EQ(rows_text("DELETE FROM [BRYL].[dbo].[tb_barcode] WHERE [Id] = -1"), "[]");
}

TEST_F(DbQuery, AServerErrorFailsTheWholeCall) {
  // The first result set succeeds, but the error in the second fails the whole call, and no rows
  // are returned.
  auto missing = query("SELECT 1 AS a; SELECT * FROM [BRYL].[dbo].[no_such_table]");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind(), AppError::Kind::Database);
  EXPECT_EQ(missing.error().display().rfind("Database error: ", 0), 0u);
  EXPECT_NE(missing.error().display().find("no_such_table"), std::string::npos)
      << missing.error().display();
  // The connection stays usable.
  EXPECT_EQ(rows_text("SELECT 4 AS a"), R"([{"a":"4"}])");
}

TEST_F(DbQuery, MarkersAreBoundInTheirOrderAndNeverInsideLiterals) {
  // @P2 takes the second value whatever its place in the text, and '@P1' inside quotes stays a
  // literal.
  EXPECT_EQ(rows_text("SELECT @P2 AS b, @P1 AS a, '@P1' AS lit",
                      {std::string("one"), std::string("two")}),
            R"([{"b":"two","a":"one","lit":"@P1"}])");
  SqlParams params;
  // bind_json_value appends one parameter for each JSON value in turn, so they become @P1 to @P5
  // in this order.
  for (const ordered_json& v : {ordered_json(nullptr), ordered_json(true), ordered_json(-1),
                                ordered_json(18446744073709551615ull), ordered_json(1.5)}) {
    ASSERT_TRUE(bind_json_value(params, v).ok());
  }
  EXPECT_EQ(
      rows_text("SELECT @P1 AS n, CAST(@P2 AS BIT) AS t, @P3 AS i, @P4 AS big, @P5 AS f", params),
      R"([{"n":null,"t":"true","i":"-1","big":"18446744073709551616","f":"1.5"}])");
  // Two markers with only one value fail before any rows are returned.
  auto unbound = query("SELECT @P1 AS a, @P2 AS b", {std::string("only one")});
  ASSERT_FALSE(unbound.ok());
  EXPECT_EQ(unbound.error().display(), "Database error: no value for parameter @P2");
}

TEST_F(DbQuery, HostileValuesArriveAsValues) {
  ASSERT_TRUE(query("DELETE FROM [BRYL].[dbo].[tb_barcode]").ok());
  // The values are a quote-and-comment string, brackets, an embedded NUL kept by the length-10
  // constructor, non-ASCII text, one MiB of x, and marker and escape syntax. Each must come back
  // byte for byte.
  const std::vector<std::string> values = {
      "'; DELETE FROM [BRYL].[dbo].[tb_barcode]; --",
      "a]b]]c",
      std::string("nul\0inside", 10),
      "ทดสอบภาษาไทย",
      std::string(1 << 20, 'x'),
      "@P1 ? {fn now()}",
  };
  for (const auto& v : values) {
    auto rows = query("SELECT @P1 AS v", {v});
    ASSERT_TRUE(rows.ok()) << rows.error().display();
    const std::string got = rows->front()["v"].get<std::string>();
    EXPECT_TRUE(got == v) << "sent " << v.size() << " bytes starting " << v.substr(0, 20)
                          << ", got " << got.size() << " starting " << got.substr(0, 20);
  }
  std::vector<std::string> short_values;
  for (const auto& v : values) {
    // Only values of at most 255 bytes are stored; the longer one is only echoed by the SELECT
    // above.
    if (v.size() <= 255) short_values.push_back(v);
  }
  for (const auto& v : short_values) {
    ASSERT_TRUE(
        query("INSERT INTO [BRYL].[dbo].[tb_barcode] ([Batch no.]) VALUES (@P1)", {v}).ok());
  }
  auto stored = query("SELECT [Batch no.] FROM [BRYL].[dbo].[tb_barcode] ORDER BY [Id]");
  ASSERT_TRUE(stored.ok()) << stored.error().display();
  // Ordering by [Id] returns the stored values in insertion order.
  ASSERT_EQ(stored->size(), short_values.size());
  for (std::size_t i = 0; i < short_values.size(); ++i) {
    EXPECT_EQ((*stored)[i]["Batch no."].get<std::string>(), short_values[i]);
  }
}

TEST_F(DbQuery, APreparedStatementRunAgainAnswersAsTheStatementRunAlone) {
  const std::string statement = "SELECT @P2 AS b, @P1 AS a, CAST(@P3 AS INT) AS n";
  // The runs switch between null and text, change value lengths from 1 to 65536 characters, and
  // include a failing CAST and a run with too few values. Each later run must still match the same
  // statement run alone.
  const std::vector<SqlParams> runs = {
      {std::string("one"), std::string("two"), std::string("3")},
      {SqlNullText{}, std::string(""), std::int64_t{4}},
      {std::string(5000, 'L'), std::string("ทดสอบ"), std::string("5")},
      {std::string("short again"), SqlNullText{}, std::string("6")},
      {std::string("x"), std::string("y"), std::string("not a number")},
      {std::string("after the failure"), std::string(1 << 16, 'w'), std::string("7")},
      {std::string("too few")},
      {std::string("a"), std::string("b"), std::string("8")},
  };
  for (const auto& params : runs) {
    auto alone = query(statement, params);
    auto prepared = run_sync(runtime_, query_prepared_json_rows(*connection_, statement, params));
    // Both paths must agree on success; on failure their error texts must be identical.
    ASSERT_EQ(prepared.ok(), alone.ok()) << (alone.ok() ? "" : alone.error().display());
    if (alone.ok()) {
      EXPECT_EQ(ordered_json(prepared.value()).dump(), ordered_json(alone.value()).dump());
    } else {
      EXPECT_EQ(prepared.error().display(), alone.error().display());
    }
  }
}

TEST_F(DbQuery, ATimedOutPingIsCancelledAndItsAnswerNeverReachesTheNextStatement) {
  // With replies delayed by 3000 ms, a 300 ms ping must return false.
  ASSERT_EQ(standin_->control("set slow-ms 3000").rfind("OK", 0), 0u);
  EXPECT_FALSE(run_sync(runtime_, ping_db(connection_.get(), std::chrono::milliseconds(300),
                                          std::chrono::seconds(5))));
  ASSERT_EQ(standin_->control("set slow-ms 0").rfind("OK", 0), 0u);
  // The next statement must get its own answer "2", not the late answer to the ping.
  EXPECT_EQ(rows_text("SELECT 2 AS v"), R"([{"v":"2"}])");
  EXPECT_TRUE(run_sync(
      runtime_, ping_db(connection_.get(), std::chrono::seconds(5), std::chrono::seconds(5))));
  // A null connection makes the ping return false.
  EXPECT_FALSE(
      run_sync(runtime_, ping_db(nullptr, std::chrono::seconds(5), std::chrono::seconds(5))));
}

TEST(DbHeldConnection, NoneHeldIsDatabaseNotConnected) {
  // A default DbClient holds no connection, so held_connection fails with this text.
  DbClient client;
  auto held = held_connection(client);
  ASSERT_FALSE(held.ok());
  EXPECT_EQ(held.error().display(), "Database not connected");
}

}  // namespace
}  // namespace bryl
