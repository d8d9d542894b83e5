// The database writes of the four steps through the real dispatcher, over the ODBC driver
// against the SQL Server stand-in: statement texts, parameter types, refusals that send nothing.
#include <gtest/gtest.h>

#include "integration/db_app_fixture.h"
#include "services/steps/barcode_reading_db.h"
#include "services/steps/operation_0390_db.h"

namespace bryl {
namespace {

using nlohmann::ordered_json;

class StepDbWrites : public test::DbAppTest<StepDbWrites> {
 protected:
  // The base setup runs first, then both tables are emptied so that each test's row counts and
  // lookups see only the rows it writes itself.
  void SetUp() override {
    DbAppTest::SetUp();
    sql_ok("DELETE FROM [BRYL].[dbo].[tb_operation_data]");
    sql_ok("DELETE FROM [BRYL].[dbo].[tb_barcode]");
  }
  // A new row of the batch; its [ID] as text.
  std::string add_row(const std::string& batch) {
    // OUTPUT INSERTED.[ID] makes the INSERT return the new row's identity as a result row. The
    // batch is bound as @P1 and the part number is fixed text.
    auto rows =
        sql("INSERT INTO [BRYL].[dbo].[tb_operation_data] ([Batch Number], [Part Number]) OUTPUT "
            "INSERTED.[ID] VALUES (@P1, N'P-1')",
            {batch});
    EXPECT_TRUE(rows.ok());
    // On a failed insert the EXPECT above has already marked the test as failed, and an empty text
    // is returned so the test can go on.
    return rows.ok() ? (*rows)[0]["ID"].get<std::string>() : std::string();
  }
  // The column list is spliced into the SELECT text while the id is bound as a parameter. A null
  // JSON value comes back unless exactly one row matches, so tests that index into it see nulls
  // rather than another row.
  ordered_json row_of(const std::string& id, const std::string& columns) {
    auto rows =
        sql("SELECT " + columns + " FROM [BRYL].[dbo].[tb_operation_data] WHERE [ID] = @P1", {id});
    EXPECT_TRUE(rows.ok() && rows->size() == 1);
    return rows.ok() && rows->size() == 1 ? (*rows)[0] : ordered_json();
  }
  // The table name is spliced into the text. COUNT(*) comes back as text like every other value,
  // hence the stoul, and a failed query counts as 0.
  std::size_t count(const std::string& table) {
    auto rows = sql("SELECT COUNT(*) AS n FROM [BRYL].[dbo].[" + table + "]");
    return rows.ok() ? std::stoul((*rows)[0]["n"].get<std::string>()) : 0;
  }
  // Builds one scan row as the five-item array the barcode commands take, in the order batch,
  // code, matrix id, time, result; the result defaults to "OK".
  static ordered_json scan(const std::string& batch, const std::string& code,
                           const std::string& matrix, const std::string& time,
                           const std::string& result = "OK") {
    return ordered_json::array({batch, code, matrix, time, result});
  }
};

// Without connect() every write command answers the same text. Bodies that are refused for other
// reasons once connected (an empty data array, a non-object payload) get this answer too, so the
// connection check comes before those checks.
TEST_F(StepDbWrites, EveryWriteCommandNeedsTheConnection) {
  const std::vector<std::pair<std::string, ordered_json>> calls = {
      {"update_db_from_operation_0400", {{"id", "1"}, {"operateBy", "op"}}},
      {"update_db_from_operation_0610", {{"id", "1"}, {"operateBy", "op"}, {"diffTime", "5"}}},
      {"update_db_from_operation_0500",
       {{"id", "1"}, {"value1", "a"}, {"value2", ""}, {"value3", ""}, {"value4", ""}}},
      {"insert_barcode_reading_0500", {{"data", ordered_json::array()}}},
      {"insert_db_from_operation_0390", {{"payload", {{"ID", ordered_json::array()}}}}},
      {"update_db_record_from_operation_0390", {{"id", "1"}, {"payload", "not an object"}}},
      {"update_db_from_operation_0390", {{"id", "1"}, {"value", "2025-01-01 00:00:00"}}},
  };
  for (const auto& [name, body] : calls) {
    EXPECT_EQ(text_of(name, body), "Database not connected") << name;
  }
  // An id given as a number fails the dispatcher's argument check even with no connection.
  // rfind(prefix, 0) == 0 is a starts-with test.
  EXPECT_EQ(text_of("update_db_from_operation_0400", {{"id", 7}, {"operateBy", "op"}})
                .rfind("invalid args `id` for command `update_db_from_operation_0400`", 0),
            0u);
}

TEST_F(StepDbWrites, StepTimesAreStampedByTheServerAndValuesStoredAsText) {
  connect();
  // A second row in another batch shows that each UPDATE touches only the row whose [ID] it was
  // given.
  const std::string id = add_row("B-1");
  const std::string other = add_row("B-2");

  // The 0400 and 0610 steps send only the operator and the difference time; the step times
  // themselves are set on the server side.
  EXPECT_EQ(text_of("update_db_from_operation_0400", {{"id", id}, {"operateBy", "oven op"}}),
            "success");
  EXPECT_EQ(text_of("update_db_from_operation_0610",
                    {{"id", id}, {"operateBy", "mbb op"}, {"diffTime", "151"}}),
            "success");
  EXPECT_EQ(text_of("update_db_from_operation_0500", {{"id", id},
                                                      {"value1", "CODE-1"},
                                                      {"value2", "2024-05-01 09:07:30"},
                                                      {"value3", "scan op"},
                                                      {"value4", "42"}}),
            "success");
  EXPECT_EQ(
      text_of("update_db_from_operation_0390", {{"id", id}, {"value", "2025-03-07 14:05:09"}}),
      "success");

  // The server-stamped times cannot be known exactly, so each is turned into 1 when it lies within
  // the last five minutes of the server's GETDATE(), and 0 otherwise.
  auto row = row_of(id,
                    "[Oven Time Out Record By], [MBB Packing Time Record By], "
                    "[ExposureTime(Minute)_MBB], [2D Barcode Reading], [EXP_TIME_Last 2DSCAN], "
                    "[EXP_TIME_Last 2DSCAN By], [ExposureTime(Minute)_2D], [Prepare 2D Date], "
                    "CASE WHEN [Oven Time Out Record] > DATEADD(minute, -5, GETDATE()) THEN 1 ELSE "
                    "0 END AS oven_now, CASE WHEN [MBB Packing Time Record by Serial] > "
                    "DATEADD(minute, -5, GETDATE()) THEN 1 ELSE 0 END AS mbb_now");
  // Comparing the dumps of ordered_json also checks the column order. Every value, including "151"
  // and "42", comes back as text, and the 0390 time is stored as given.
  EXPECT_EQ(row.dump(), ordered_json({{"Oven Time Out Record By", "oven op"},
                                      {"MBB Packing Time Record By", "mbb op"},
                                      {"ExposureTime(Minute)_MBB", "151"},
                                      {"2D Barcode Reading", "CODE-1"},
                                      {"EXP_TIME_Last 2DSCAN", "2024-05-01 09:07:30"},
                                      {"EXP_TIME_Last 2DSCAN By", "scan op"},
                                      {"ExposureTime(Minute)_2D", "42"},
                                      {"Prepare 2D Date", "2025-03-07 14:05:09"},
                                      {"oven_now", "1"},
                                      {"mbb_now", "1"}})
                            .dump());
  // The other row is untouched.
  EXPECT_EQ(row_of(other, "[Oven Time Out Record By]")["Oven Time Out Record By"], nullptr);
}

// Ids are sent as nvarchar parameters, so a non-number reaches the server and fails in the int
// conversion there. The answer is the server's own message behind the "Database error: " prefix.
// "1; DROP TABLE x" is only one more text that is not a number.
TEST_F(StepDbWrites, IdsThatAreNoNumberFailWithTheServersTextAndUnknownIdsChangeNothing) {
  connect();
  const std::string id = add_row("B-1");
  for (const std::string bad : {"abc", "12x", "1; DROP TABLE x"}) {
    const std::string answer =
        text_of("update_db_from_operation_0400", {{"id", bad}, {"operateBy", "op"}});
    EXPECT_EQ(answer.rfind("Database error: ", 0), 0u) << answer;
    // The message quotes the id exactly as it was sent, so finding it proves the text went to the
    // server as one bound value.
    EXPECT_NE(answer.find("Conversion failed when converting the nvarchar value '" + bad +
                          "' to data type int."),
              std::string::npos)
        << answer;
  }
  // An UPDATE that matches no row still answers "success".
  EXPECT_EQ(text_of("update_db_from_operation_0400", {{"id", "999999"}, {"operateBy", "op"}}),
            "success");
  // The real row stays untouched after both the failed and the empty updates.
  EXPECT_EQ(row_of(id, "[Oven Time Out Record By]")["Oven Time Out Record By"], nullptr);
}

TEST_F(StepDbWrites, ScanRowsAreStoredWithTheirConversions) {
  connect();
  // An empty data array is answered with "no data" and nothing is sent.
  EXPECT_EQ(text_of("insert_barcode_reading_0500", {{"data", ordered_json::array()}}), "no data");
  ordered_json data = ordered_json::array();
  // The "+07:00" offset is dropped from the stored scan time, as the first row's check below
  // shows.
  data.push_back(scan("B-1", "CODE-A", "17", "2024-05-01 10:00:00+07:00"));
  // A two-item row is left out without failing the call; only two rows end up stored.
  data.push_back(ordered_json::array({"B-1", "short"}));
  // A "-" matrix id is stored as 0, and the blanks around the time are trimmed.
  data.push_back(scan("B-1", "CODE-B", "-", " 2024-05-01 10:00:01 ", "Duplicate"));
  EXPECT_EQ(text_of("insert_barcode_reading_0500", {{"data", data}}), "success");
  auto rows =
      sql("SELECT [Batch no.], [2D Barcode], [Matrix ID], [Scan Time], [Result] FROM "
          "[BRYL].[dbo].[tb_barcode] ORDER BY [Id]");
  ASSERT_TRUE(rows.ok());
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0].dump(), ordered_json({{"Batch no.", "B-1"},
                                             {"2D Barcode", "CODE-A"},
                                             {"Matrix ID", "17"},
                                             {"Scan Time", "2024-05-01 10:00:00"},
                                             {"Result", "OK"}})
                                   .dump());
  // Here the "-" of the third input row came back as the number 0, shown as text.
  EXPECT_EQ((*rows)[1]["Matrix ID"], "0");
  EXPECT_EQ((*rows)[1]["Scan Time"], "2024-05-01 10:00:01");

  // Rows but none of five items: the statement without values is refused.
  const std::string refused = text_of(
      "insert_barcode_reading_0500", {{"data", ordered_json::array({ordered_json::array({"x"})})}});
  // When every row is too short, a statement without values reaches the server, and the server's
  // refusal comes back under the prefix.
  EXPECT_EQ(refused.rfind("Database error: ", 0), 0u) << refused;
  // The refused call added nothing to the two earlier rows.
  EXPECT_EQ(count("tb_barcode"), 2u);
}

// These are pure conversions and need no connection. A matrix id is an optional single sign
// followed by ASCII digits within the int32 range. Anything else becomes 0, including 2147483648,
// surrounding blanks, an empty text, a lone sign, "+-1", trailing letters and digits from other
// scripts.
TEST_F(StepDbWrites, MatrixIdTexts) {
  // The lowest value is written as -2147483647 - 1 because the literal 2147483648 does not fit in
  // an int before it is negated.
  const std::vector<std::pair<std::string, std::int32_t>> cases = {{"+12", 12},
                                                                   {"-7", -7},
                                                                   {"2147483647", 2147483647},
                                                                   {"-2147483648", -2147483647 - 1},
                                                                   {"2147483648", 0},
                                                                   {"12 ", 0},
                                                                   {" 12", 0},
                                                                   {"", 0},
                                                                   {"-", 0},
                                                                   {"+", 0},
                                                                   {"12a", 0},
                                                                   {"+-1", 0},
                                                                   {"١٢", 0}};
  for (const auto& [text, value] : cases) EXPECT_EQ(matrix_id_value(text), value) << text;
  // scan_time_text drops a trailing offset. It also trims a leading no-break space and a trailing
  // blank.
  EXPECT_EQ(scan_time_text("2024-05-01 10:00:00+07:00"), "2024-05-01 10:00:00");
  EXPECT_EQ(scan_time_text("\u00a02024-05-01 10:00:00 "), "2024-05-01 10:00:00");

  // The {"x"} row is skipped, and the six-item row keeps only its first five items. Both kept rows
  // share one statement, and its parameters are numbered on across rows, five per row, so the
  // second row binds @P6 to @P10.
  auto statements = barcode_insert_statements(
      {{"a", "b", "+12", "t", "r"}, {"x"}, {"c", "d", "2147483648", "u", "s", "extra"}});
  ASSERT_EQ(statements.size(), 1u);
  EXPECT_EQ(statements[0].text, std::string(kBarcodeInsertHead) +
                                    "(@P1, @P2, @P3, @P4, @P5), (@P6, @P7, @P8, @P9, @P10)");
  // The matrix id is bound as an int32, not as text. The overflowing "2147483648" becomes 0.
  EXPECT_EQ(statements[0].params,
            (SqlParams{std::string("a"), std::string("b"), std::int32_t{12}, std::string("t"),
                       std::string("r"), std::string("c"), std::string("d"), std::int32_t{0},
                       std::string("u"), std::string("s")}));
}

// Each row binds five parameters, and SQL Server takes at most 2100 parameters per request. A long
// list therefore goes out as several statements, and this test checks that they succeed or fail
// together.
TEST_F(StepDbWrites, ALongScanListIsStoredWholeOrNotAtAll) {
  connect();
  auto rows_of = [](const std::string& batch, std::size_t n) {
    ordered_json data = ordered_json::array();
    for (std::size_t i = 0; i < n; ++i) {
      data.push_back(
          scan(batch, "CODE-" + std::to_string(i), std::to_string(i), "2024-05-01 10:00:00"));
    }
    return data;
  };
  // All 1000 rows are stored, with matrix ids 0 to 999.
  EXPECT_EQ(text_of("insert_barcode_reading_0500", {{"data", rows_of("LONG", 1000)}}), "success");
  auto stored =
      sql("SELECT COUNT(*) AS n, MAX([Matrix ID]) AS top FROM [BRYL].[dbo].[tb_barcode] WHERE "
          "[Batch no.] = N'LONG'");
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ((*stored)[0]["n"], "1000");
  EXPECT_EQ((*stored)[0]["top"], "999");

  // A row the server refuses in the third chunk takes the first two chunks back with it.
  ordered_json failing = rows_of("FAIL", 900);
  // Item 4 is the Result, made 300 characters long so the server refuses that row late in the
  // list.
  failing[850][4] = std::string(300, 'r');
  const std::string answer = text_of("insert_barcode_reading_0500", {{"data", failing}});
  EXPECT_EQ(answer.rfind("Database error: ", 0), 0u) << answer;
  // The count is still 1000, so none of the 900 FAIL rows survived, including those in chunks the
  // server had accepted.
  EXPECT_EQ(count("tb_barcode"), 1000u);
  // The connection is usable afterwards and outside any transaction.
  EXPECT_EQ(text_of("insert_barcode_reading_0500", {{"data", rows_of("AFTER", 3)}}), "success");
  // The three AFTER rows are stored, so the earlier rollback left no open transaction behind.
  EXPECT_EQ(count("tb_barcode"), 1003u);
}

TEST_F(StepDbWrites, PrepareRecordInsertAndRevisionFromThePayload) {
  connect();
  // The payload mixes JSON integer, float, boolean, null and empty-string values with Thai text
  // and both kinds of quote. The "Operate by" key is stored in the [Prepare 2D By] column.
  ordered_json payload = {{"Part Name", "DEMO"},
                          {"Batch Number", "B-0390"},
                          {"Operate by", "prep op"},
                          {"2D Barcode Quantity", 5},
                          {"Product Quantity", 5.5},
                          {"Re-Oven Baking", true},
                          {"Shift", nullptr},
                          {"Tool no.", ""},
                          {"Reserved for Supplier", "ทดสอบ \"quoted\" 'single'"}};
  EXPECT_EQ(text_of("insert_db_from_operation_0390", {{"payload", payload}}), "success");
  auto rows =
      sql("SELECT [ID], [Part Name], [Prepare 2D By], [2D Barcode Quantity], [Product Quantity], "
          "[Re-Oven Baking], [Shift], [Tool no.], [Reserved for Supplier] FROM "
          "[BRYL].[dbo].[tb_operation_data] WHERE [Batch Number] = N'B-0390'");
  ASSERT_TRUE(rows.ok());
  ASSERT_EQ(rows->size(), 1u);
  // The server-assigned id is read back for the revision that follows.
  const std::string id = (*rows)[0]["ID"].get<std::string>();
  EXPECT_EQ((*rows)[0]["Prepare 2D By"], "prep op");
  // The numbers and the boolean are read back as text; true is stored as 1.
  EXPECT_EQ((*rows)[0]["2D Barcode Quantity"], "5");
  EXPECT_EQ((*rows)[0]["Product Quantity"], "5.5");
  EXPECT_EQ((*rows)[0]["Re-Oven Baking"], "1");
  // JSON null becomes SQL NULL, while an empty string stays an empty text.
  EXPECT_EQ((*rows)[0]["Shift"], nullptr);
  EXPECT_EQ((*rows)[0]["Tool no."], "");
  // The quotes and the Thai text come back unchanged because every value is bound as a parameter,
  // as the statement texts checked at the end show.
  EXPECT_EQ((*rows)[0]["Reserved for Supplier"], "ทดสอบ \"quoted\" 'single'");

  // The "ID" and "_local" keys and "2D Barcode Quantity" are left out of the revision, so the id
  // argument alone picks the row. The quantity stays 5, as the check below shows.
  ordered_json revision = {{"ID", "999"},
                           {"_local", "x"},
                           {"2D Barcode Quantity", "77"},
                           {"Part Name", "REVISED"},
                           {"Operate by", "rev op"}};
  EXPECT_EQ(text_of("update_db_record_from_operation_0390", {{"id", id}, {"payload", revision}}),
            "success");
  auto revised = row_of(id, "[Part Name], [Prepare 2D By], [2D Barcode Quantity]");
  EXPECT_EQ(revised.dump(), ordered_json({{"Part Name", "REVISED"},
                                          {"Prepare 2D By", "rev op"},
                                          {"2D Barcode Quantity", "5"}})
                                .dump());

  // The update text is built from the payload in key order. "Operate by" is renamed to [Prepare 2D
  // By], "2D Barcode Quantity" is skipped, and the row id is bound as the last parameter, here
  // @P3.
  auto update = operation_update_statement(
      id, {{"Part Name", "a"}, {"Operate by", "b"}, {"2D Barcode Quantity", "c"}});
  ASSERT_TRUE(update.ok());
  EXPECT_EQ(update->text,
            "UPDATE [BRYL].[dbo].[tb_operation_data] SET [Part Name] = @P1, [Prepare 2D By] = @P2 "
            "WHERE [ID] = @P3");
  // The insert text keeps all three keys in payload order, with the same rename.
  auto insert = operation_insert_statement(
      {{"Part Name", "a"}, {"Operate by", "b"}, {"2D Barcode Quantity", "c"}});
  ASSERT_TRUE(insert.ok());
  EXPECT_EQ(
      insert->text,
      "INSERT INTO [BRYL].[dbo].[tb_operation_data] ([Part Name], [Prepare 2D By], [2D Barcode "
      "Quantity]) VALUES (@P1, @P2, @P3)");
}

// Every refusal here is answered before anything reaches the server. Keys match column names
// exactly, including their case. A key that is not a column is reported even when an earlier value
// has an unsupported type, so all keys are checked before any value.
TEST_F(StepDbWrites, RefusedPayloadsWriteNothing) {
  connect();
  const std::string id = add_row("KEEP");
  struct Case {
    std::string command;
    ordered_json payload;
    std::string answer;
  };
  const std::string unknown = " is not a column of tb_operation_data";
  const std::vector<Case> cases = {
      {"insert_db_from_operation_0390", "text", "Payload must be a JSON object"},
      {"insert_db_from_operation_0390", ordered_json::array({1}), "Payload must be a JSON object"},
      {"insert_db_from_operation_0390",
       {{"Part Name", "a"}, {"No Such Column", "b"}},
       "Payload key 'No Such Column'" + unknown},
      {"insert_db_from_operation_0390", {{"ID", "5"}}, "Payload key 'ID'" + unknown},
      {"insert_db_from_operation_0390", {{"_x", "5"}}, "Payload key '_x'" + unknown},
      {"insert_db_from_operation_0390",
       {{"operate by", "op"}},
       "Payload key 'operate by'" + unknown},
      {"insert_db_from_operation_0390",
       {{"Created_At", "now"}},
       "Payload key 'Created_At'" + unknown},
      {"insert_db_from_operation_0390",
       {{"Part Name]) VALUES (1); --", "x"}},
       "Payload key 'Part Name]) VALUES (1); --'" + unknown},
      {"insert_db_from_operation_0390",
       {{"Part Name", ordered_json::array({"a"})}},
       "Unsupported data type in JSON"},
      {"insert_db_from_operation_0390",
       {{"Part Name", {{"a", 1}}}, {"Bad", "x"}},
       "Payload key 'Bad'" + unknown},
      {"update_db_record_from_operation_0390", "text", "Payload must be a JSON object"},
      {"update_db_record_from_operation_0390", ordered_json::object(), "No fields to update"},
      {"update_db_record_from_operation_0390",
       {{"ID", "1"}, {"2D Barcode Quantity", "3"}, {"_x", "y"}},
       "No fields to update"},
      {"update_db_record_from_operation_0390", {{"Flag", "db-on"}}, "Payload key 'Flag'" + unknown},
      {"update_db_record_from_operation_0390",
       {{"Part Name", {{"nested", true}}}},
       "Unsupported data type in JSON"},
  };
  for (const auto& c : cases) {
    ordered_json body = {{"payload", c.payload}};
    // Update cases target the KEEP row, which must still be unchanged at the end.
    if (c.command == "update_db_record_from_operation_0390") body["id"] = id;
    EXPECT_EQ(text_of(c.command, body), c.answer) << c.payload.dump();
  }
  // No insert case added a row, and the update cases left the KEEP row's [Part Name] NULL.
  EXPECT_EQ(count("tb_operation_data"), 1u);
  EXPECT_EQ(row_of(id, "[Part Name]")["Part Name"], nullptr);

  // What the server refuses is its own text.
  for (const ordered_json& payload :
       {ordered_json::object(), ordered_json{{"Operate by", "a"}, {"Prepare 2D By", "b"}},
        ordered_json{{"Prepare 2D Date", "not a date"}}}) {
    // These payloads pass the local checks and fail on the server: an insert with no columns, two
    // keys that both name [Prepare 2D By], and a date the server cannot convert.
    const std::string answer = text_of("insert_db_from_operation_0390", {{"payload", payload}});
    EXPECT_EQ(answer.rfind("Database error: ", 0), 0u) << answer;
  }
  // None of the server-refused inserts left a row behind.
  EXPECT_EQ(count("tb_operation_data"), 1u);
}

}  // namespace
}  // namespace bryl
