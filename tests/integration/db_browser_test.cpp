#include <gtest/gtest.h>

#include <set>

#include "integration/db_app_fixture.h"

namespace bryl {
namespace {

using nlohmann::ordered_json;

class DbBrowser : public test::DbAppTest<DbBrowser> {
 protected:
  // Both tables are emptied before every test, so the row sets and the count below hold only what
  // that test inserts.
  void SetUp() override {
    DbAppTest::SetUp();
    if (HasFatalFailure()) return;
    sql_ok("DELETE FROM [BRYL].[dbo].[tb_barcode]");
    sql_ok("DELETE FROM [BRYL].[dbo].[tb_operation_data]");
  }

  // Batch and code go in as @P1/@P2 parameters, so values full of quotes, brackets and wildcards
  // are stored exactly as written.
  void add_barcode(const std::string& batch, const std::string& code = "") {
    sql_ok("INSERT INTO [BRYL].[dbo].[tb_barcode] ([Batch no.], [2D Barcode]) VALUES (@P1, @P2)",
           {batch, code});
  }
  ordered_json search(const std::string& table, const std::string& column, const std::string& value,
                      bool contains) {
    auto answer =
        call("query_db_rows",
             {{"tableKey", table}, {"column", column}, {"value", value}, {"contains", contains}});
    EXPECT_TRUE(answer.ok) << answer.value;
    return answer.value;
  }
  // Gathers one column's text from every returned row into a set, so checks ignore row order; row
  // values come back as text.
  static std::set<std::string> members(const ordered_json& result, const std::string& name) {
    std::set<std::string> out;
    for (const auto& row : result["rows"]) out.insert(row[name].get<std::string>());
    return out;
  }
};

// The fixed table list needs no connection, while both the columns and the rows commands answer
// "Database not connected" first, even for the unknown key "nope".
TEST_F(DbBrowser, TablesAreAnsweredWithoutTheDatabaseAndTheOthersNeedIt) {
  auto tables = call("get_db_query_tables");
  ASSERT_TRUE(tables.ok);
  EXPECT_EQ(tables.value.dump(),
            R"([{"key":"operation","label":"Operation data","name":"tb_operation_data",)"
            R"("default_column":"*batch-serial*"},{"key":"barcode","label":"Barcode",)"
            R"("name":"tb_barcode","default_column":"*batch-serial*"}])");
  EXPECT_EQ(text_of("get_db_query_columns", {{"tableKey", "operation"}}), "Database not connected");
  EXPECT_EQ(text_of("query_db_rows",
                    {{"tableKey", "nope"}, {"column", "x"}, {"value", ""}, {"contains", false}}),
            "Database not connected");
}

// The pseudo column leads and the real columns follow in ordinal position, compared against
// INFORMATION_SCHEMA rather than a fixed list.
TEST_F(DbBrowser, ColumnsComeInTableOrderBehindThePseudoColumn) {
  connect();
  auto barcode = call("get_db_query_columns", {{"tableKey", "barcode"}});
  ASSERT_TRUE(barcode.ok) << barcode.value;
  EXPECT_EQ(barcode.value.dump(),
            R"(["*batch-serial*","Id","Batch no.","2D Barcode","Matrix ID","Scan Time","Result"])");

  auto operation = call("get_db_query_columns", {{"tableKey", "operation"}});
  ASSERT_TRUE(operation.ok) << operation.value;
  auto schema =
      sql("SELECT COLUMN_NAME FROM [BRYL].INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = "
          "N'tb_operation_data' ORDER BY ORDINAL_POSITION");
  ASSERT_TRUE(schema.ok());
  ordered_json expected = {"*batch-serial*"};
  for (const auto& row : schema.value()) expected.push_back(row["COLUMN_NAME"]);
  EXPECT_EQ(operation.value, expected);
  EXPECT_EQ(operation.value[1], "ID");
  EXPECT_EQ(operation.value[2], "Part Name");

  // Table keys are case-sensitive.
  EXPECT_EQ(text_of("get_db_query_columns", {{"tableKey", "Operation"}}), "Unknown table");
}

TEST_F(DbBrowser, SearchValuesAreLiteralTextNeverSql) {
  connect();
  for (const char* batch : {"50%_[x]", "50abx", "501x", "O'Brien", "x'; DROP TABLE t--"}) {
    add_barcode(batch);
  }
  add_barcode("B-9", "CODE-9");
  const std::string long_value(4000, 'x');
  struct Case {
    std::string column;
    std::string value;
    bool contains;
    std::set<std::string> batches;
  };
  // "%" with exact matching finds nothing, being compared as the one-character text. " O'Brien \t"
  // is trimmed before matching. A 4000-character value yields no rows rather than a failure. The
  // pseudo column matches the 2D barcode as well as the batch number.
  const std::vector<Case> cases = {
      // Unescaped, the pattern would also find 50abx and 501x.
      {"Batch no.", "50%_[x]", true, {"50%_[x]"}},
      {"Batch no.", "50%_[x]", false, {"50%_[x]"}},
      {"Batch no.", "%", true, {"50%_[x]"}},
      {"Batch no.", "%", false, {}},
      {"Batch no.", "_", true, {"50%_[x]"}},
      {"Batch no.", "[", true, {"50%_[x]"}},
      {"Batch no.", "[x]", true, {"50%_[x]"}},
      {"Batch no.", "  O'Brien \t", false, {"O'Brien"}},
      {"Batch no.", "'", true, {"O'Brien", "x'; DROP TABLE t--"}},
      {"Batch no.", "x'; DROP TABLE t--", false, {"x'; DROP TABLE t--"}},
      {"Batch no.", long_value, false, {}},
      {"Batch no.", long_value, true, {}},
      {"2D Barcode", "CODE-9", false, {"B-9"}},
      {"*batch-serial*", "CODE-9", false, {"B-9"}},
      {"*batch-serial*", "B-9", false, {"B-9"}},
  };
  for (const auto& c : cases) {
    auto result = search("barcode", c.column, c.value, c.contains);
    EXPECT_EQ(members(result, "Batch no."), c.batches)
        << c.column << " / " << c.value.substr(0, 40) << " / " << c.contains;
    EXPECT_EQ(result["truncated"], false);
    EXPECT_EQ(result["id_column"], "Id");
  }
  // Five loop rows plus B-9 make 6: no search value ran as a statement.
  auto all = sql("SELECT COUNT(*) AS n FROM [BRYL].[dbo].[tb_barcode]");
  ASSERT_TRUE(all.ok());
  EXPECT_EQ(all->front()["n"], "6");
}

TEST_F(DbBrowser, BatchSerialSearchesEveryBatchAndSerialColumnOfTheOperationTable) {
  connect();
  // Each insert puts K-77 in one column and records that column's name in Shift, so the Shift
  // values of the matches show which columns the pseudo column searched.
  for (const char* column : {"Batch Number", "Start Serial no.", "Last Serial no.",
                             "Input 2D Barcode (End)", "Part Name"}) {
    sql_ok(std::string("INSERT INTO [BRYL].[dbo].[tb_operation_data] ([") + column +
               "], [Shift]) VALUES (@P1, @P2)",
           {std::string("K-77"), std::string(column)});
  }
  auto result = search("operation", "*batch-serial*", "K-77", false);
  EXPECT_EQ(members(result, "Shift"),
            (std::set<std::string>{"Batch Number", "Start Serial no.", "Last Serial no.",
                                   "Input 2D Barcode (End)"}));
  EXPECT_EQ(result["id_column"], "ID");
  // Highest id first.
  const auto& rows = result["rows"];
  ASSERT_EQ(rows.size(), 4u);
  // Ids must fall strictly from one row to the next.
  for (std::size_t i = 1; i < rows.size(); ++i) {
    EXPECT_GT(std::stoll(rows[i - 1]["ID"].get<std::string>()),
              std::stoll(rows[i]["ID"].get<std::string>()));
  }
  EXPECT_EQ(members(search("operation", "Part Name", "K-77", false), "Shift"),
            std::set<std::string>{"Part Name"});
}

TEST_F(DbBrowser, ASearchStopsAtFiveHundredRowsAndSaysSo) {
  connect();
  std::string values;
  // One VALUES list, (N'T-0'),(N'T-1'),…,(N'T-599'), inserts all 600 rows in a single statement.
  for (int i = 0; i < 600; ++i) {
    values += (i ? ",(N'T-" : "(N'T-") + std::to_string(i) + "')";
  }
  sql_ok("INSERT INTO [BRYL].[dbo].[tb_barcode] ([Batch no.]) VALUES " + values);
  auto result = search("barcode", "Batch no.", "T-", true);
  EXPECT_EQ(result["rows"].size(), 500u);
  EXPECT_EQ(result["truncated"], true);
  // Highest id first puts the last row inserted, T-599, at the top.
  auto first = result["rows"][0];
  EXPECT_EQ(first["Batch no."], "T-599");
}

TEST_F(DbBrowser, RefusedSearches) {
  connect();
  struct Case {
    std::string table, column, value, answer;
  };
  // Column names match whole and case-sensitively, so a bracket-breaking name is only an invalid
  // column. A value that is empty after trimming, including tabs, line ends and U+3000, is
  // refused. The pseudo column's name is case-sensitive too.
  const std::vector<Case> cases = {
      {"barcode", "batch no.", "x", "Invalid column"},
      {"barcode", "Batch no.]; DROP TABLE x; --", "x", "Invalid column"},
      {"barcode", "Batch no.", "", "Enter a search value"},
      {"barcode", "Batch no.", " \t\r\n\u3000", "Enter a search value"},
      {"Operation", "Batch Number", "x", "Unknown table"},
      {"operation", "*Batch-Serial*", "x", "Invalid column"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(
        text_of(
            "query_db_rows",
            {{"tableKey", c.table}, {"column", c.column}, {"value", c.value}, {"contains", false}}),
        c.answer)
        << c.table << " / " << c.column << " / " << c.value;
  }
}

}  // namespace
}  // namespace bryl
