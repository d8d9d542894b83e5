// The database reads of the pages (batch look-ups, fiscal calendar, master data and layouts) and
// the offline copies of master data and layouts, through the dispatcher against the stand-in.
#include <gtest/gtest.h>

#include "integration/db_app_fixture.h"
#include "services/records/operation_record_columns.h"
#include "services/station/master_data_cache.h"
#include "startup/setup.h"

namespace bryl {
namespace {

using nlohmann::ordered_json;

// SetUp empties the operation, master data and barcode matrix tables, so row counts and generated
// ids depend only on each test.
class StationDbReads : public test::DbAppTest<StationDbReads> {
 protected:
  void SetUp() override {
    DbAppTest::SetUp();
    sql_ok("DELETE FROM [BRYL].[dbo].[tb_operation_data]");
    sql_ok("DELETE FROM [BRYL].[dbo].[tb_master_data]");
    sql_ok("DELETE FROM [BRYL].[dbo].[tb_barcode_matrix]");
  }
  // A std::nullopt value is bound as a typed NULL text. master and row are bound as 64-bit
  // integers.
  void add_cell(int master, const std::string& column, std::optional<std::string> value, int row) {
    SqlParams params = {std::int64_t{master}, column,
                        value ? SqlParam(*value) : SqlParam(SqlNullText{}), std::int64_t{row}};
    sql_ok(
        "INSERT INTO [BRYL].[dbo].[tb_master_data] ([master_id], [column_name], [cell_value], "
        "[row_id]) VALUES (@P1, @P2, @P3, @P4)",
        std::move(params));
  }
  // The two input columns get the fixed texts {a} and {input}, which the layout checks compare
  // against.
  void add_layout(const std::string& name, std::optional<std::string> columns) {
    SqlParams params = {name, columns ? SqlParam(*columns) : SqlParam(SqlNullText{})};
    sql_ok(
        "INSERT INTO [BRYL].[dbo].[tb_barcode_matrix] ([matrix_name], [matrix_columns], "
        "[matrix_columns_input], [matrix_columns_input_type]) VALUES (@P1, @P2, N'{a}', "
        "N'{input}')",
        std::move(params));
  }
  std::string file(const std::string& name) { return test::read_file(place_.config(name)); }
  // The second location of an offline copy, beside the one in the config folder.
  std::filesystem::path cache_file(const std::string& name) {
    return place_.path() / "cache" / "BRYL" / "Configuration" / name;
  }
};

TEST_F(StationDbReads, EveryReadNeedsTheConnection) {
  // Every command gets the same body. Without a connection, each answers with the connection error
  // before it looks at the body.
  for (const std::string name : {"get_data_batch_sn", "get_0500_lat_scan_time", "get_work_week",
                                 "get_data_for_mapping_operation_0390", "get_dataentry_form_0390",
                                 "save_tb_mater_data_to_file", "save_tb_barcode_matrix_to_file",
                                 "get_last_sn_operation_from_db_0390"}) {
    ordered_json body = {{"value", "B"}, {"partNumber", "P"}};
    EXPECT_EQ(text_of(name, body), "Database not connected") << name;
  }
  EXPECT_EQ(text_of("add_more_work_week", {{"columnName", "FY"}, {"cellValue", "FY30"}}),
            "Database not connected");
  // The failed save wrote no master data copy.
  EXPECT_FALSE(std::filesystem::exists(place_.config(kMasterDataCacheFile)));
}

TEST_F(StationDbReads, BatchRecordRowsFollowTheRowRules) {
  connect();
  // Filler rows push the batch's ids to 9 and 10, where text order and number order differ.
  for (int i = 0; i < 8; ++i)
    sql_ok("INSERT INTO [BRYL].[dbo].[tb_operation_data] ([Batch Number]) VALUES (N'FILL')");
  sql_ok(
      "INSERT INTO [BRYL].[dbo].[tb_operation_data] ([Batch Number], [Part Name], [Prepare 2D "
      "Date], "
      "[Oven Time Out Record], [EXP_TIME_Last 2DSCAN], [ExposureTime(Minute)_2D]) VALUES "
      "(N'B-1', N'first', '2025-03-07 14:05:09', '1900-01-01 00:00:00', NULL, N'42'), "
      "(N'B-1', N'second', '1900-01-01 00:00:00', '2025-03-07 14:05:09', '2025-03-07 15:00:00', "
      "NULL)");
  // The test expects ids 9 and 10, so "9" must come first: the rows are sorted as numbers, where
  // text sorting would put "10" first.
  auto answer = call("get_data_batch_sn", {{"value", "B-1"}});
  ASSERT_TRUE(answer.ok) << answer.value;
  ASSERT_EQ(answer.value.size(), 2u);
  const auto& first = answer.value[0];
  const auto& second = answer.value[1];
  EXPECT_EQ(first["Part Name"], "first") << "ordered by [ID] as a number";
  EXPECT_EQ(first["ID"], "9");
  EXPECT_EQ(second["ID"], "10");

  std::vector<std::string> keys;
  for (const auto& [key, _] : first.items()) keys.push_back(key);
  std::vector<std::string> expected;
  const auto& names = operation_record_columns();
  // The expected key order is the first 49 record columns, with the two "Prepare 2D" columns moved
  // to just after "Input 2D Barcode (End)", and then ID last.
  for (std::size_t i = 0; i < 49; ++i) {
    if (names[i] != "Prepare 2D Date" && names[i] != "Prepare 2D By")
      expected.emplace_back(names[i]);
    if (names[i] == "Input 2D Barcode (End)") {
      expected.emplace_back("Prepare 2D Date");
      expected.emplace_back("Prepare 2D By");
    }
  }
  expected.emplace_back("ID");
  EXPECT_EQ(keys, expected);

  EXPECT_EQ(first["Prepare 2D Date"], "2025-03-07 14:05:09");
  // 1900-01-01 00:00:00 becomes "" only in Prepare 2D Date. Oven Time Out Record keeps that text,
  // and SQL NULL and columns never set come back as null.
  EXPECT_EQ(second["Prepare 2D Date"], "") << "only this time maps the empty date to \"\"";
  EXPECT_EQ(first["Oven Time Out Record"], "1900-01-01 00:00:00");
  EXPECT_EQ(second["Oven Time Out Record"], "2025-03-07 14:05:09");
  EXPECT_EQ(first["EXP_TIME_Last 2DSCAN"], nullptr);
  EXPECT_EQ(first["ExposureTime(Minute)_2D"], "42");
  EXPECT_EQ(first["MBB Packing Time Record by Serial"], nullptr);
  EXPECT_EQ(first["Shift"], nullptr);

  // The last-scan read gives one object with only the EXP_TIME_Last 2DSCAN field, even though the
  // batch has two rows.
  auto last_scan = call("get_0500_lat_scan_time", {{"value", "B-1"}});
  ASSERT_TRUE(last_scan.ok);
  ASSERT_EQ(last_scan.value.size(), 1u);
  EXPECT_EQ(last_scan.value[0].size(), 1u);
  EXPECT_TRUE(last_scan.value[0].contains("EXP_TIME_Last 2DSCAN"));
}

TEST_F(StationDbReads, BatchNumbersAreBoundUnchanged) {
  connect();
  // The list has blanks, quotes, non-ASCII text, a 255-character value, "%" and text that contains
  // SQL. Each must be found only by its own exact row.
  const std::vector<std::string> batches = {
      "B 7",    "B'7\"x",
      "แบทช์-๗", std::string(255, 'L'),
      "%",      "B-7]; DELETE FROM [BRYL].[dbo].[tb_operation_data]; --"};
  for (const auto& batch : batches) {
    SqlParams params = {batch};
    sql_ok("INSERT INTO [BRYL].[dbo].[tb_operation_data] ([Batch Number]) VALUES (@P1)",
           std::move(params));
  }
  // The plain B-7 row must not be found by the near variants "B 7" or " B-7".
  sql_ok("INSERT INTO [BRYL].[dbo].[tb_operation_data] ([Batch Number]) VALUES (N'B-7')");
  for (const auto& batch : batches) {
    auto answer = call("get_data_batch_sn", {{"value", batch}});
    ASSERT_TRUE(answer.ok) << answer.value;
    ASSERT_EQ(answer.value.size(), 1u) << batch.substr(0, 40);
    EXPECT_EQ(answer.value[0]["Batch Number"], batch);
  }
  // Blanks before the number count; SQL Server's equality ignores trailing ones.
  EXPECT_EQ(call("get_data_batch_sn", {{"value", " B-7"}}).value.size(), 0u);
  EXPECT_EQ(call("get_0500_lat_scan_time", {{"value", "nothing"}}).value, ordered_json::array());
  // Longer than the column holds: simply no row.
  auto longest = call("get_data_batch_sn", {{"value", std::string(4000, 'L')}});
  EXPECT_TRUE(longest.ok) << longest.value;
  EXPECT_EQ(longest.value, ordered_json::array());
  // Six inserted batches plus B-7 make 7 rows. No look-up removed a row.
  auto count = sql("SELECT COUNT(*) AS n FROM [BRYL].[dbo].[tb_operation_data]");
  EXPECT_EQ((*count)[0]["n"], std::to_string(batches.size() + 1));
}

TEST_F(StationDbReads, FiscalCalendarCellsAreNumberedPerColumn) {
  connect();
  // Master 7 gets First Date cells in rows 1 to 5.
  for (int row = 1; row <= 5; ++row)
    add_cell(7, "First Date", "2020-04-0" + std::to_string(row), row);
  // add_more_work_week numbers cells within their own column. FY20 and FY21 take row_id 1 and 2
  // (checked at the end), not numbers after the First Date rows.
  EXPECT_EQ(text_of("add_more_work_week", {{"columnName", "FY"}, {"cellValue", "FY20"}}),
            "success");
  EXPECT_EQ(text_of("add_more_work_week", {{"columnName", "FY"}, {"cellValue", "FY21"}}),
            "success");
  // Row 2 now holds two FY texts. "FY21" is greater than "FY1A" as text, so row 2 reports FY21.
  add_cell(7, "FY", "FY1A", 2);
  add_cell(7, "Other", "x", 9);
  auto weeks = call("get_work_week");
  ASSERT_TRUE(weeks.ok) << weeks.value;
  ordered_json rows = weeks.value;
  // Row 9 exists only through the "Other" cell, yet it still yields a sixth result with all three
  // fields null. No Last Date cells exist, so LAST_DATE is null everywhere.
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(
      rows[0].dump(),
      ordered_json({{"FIRST_DATE", "2020-04-01"}, {"LAST_DATE", nullptr}, {"FY", "FY20"}}).dump());
  EXPECT_EQ(rows[1]["FY"], "FY21") << "the greater of two FY texts of one row";
  EXPECT_EQ(
      rows[5].dump(),
      ordered_json({{"FIRST_DATE", nullptr}, {"LAST_DATE", nullptr}, {"FY", nullptr}}).dump());
  auto stored = sql(
      "SELECT [row_id] FROM [BRYL].[dbo].[tb_master_data] WHERE [master_id] = 7 AND [column_name] "
      "= N'FY' AND [cell_value] LIKE N'FY2%' ORDER BY [row_id]");
  EXPECT_EQ(stored->size(), 2u);
  EXPECT_EQ((*stored)[0]["row_id"], "1");
  EXPECT_EQ((*stored)[1]["row_id"], "2");
}

TEST_F(StationDbReads, MasterDataAndLayoutsOnlineAndInTheirCopies) {
  connect();
  EXPECT_EQ(call("get_dataentry_form_0390").value, ordered_json::array());
  add_cell(3, "Part Name", "PART A", 1);
  add_cell(99, "Kept", "yes", 1);
  add_cell(100, "Left out", "no", 1);
  add_cell(7, "FY", std::nullopt, 1);
  add_layout("A-23", "{\"Part Number\",:RUNNING_NUMBER:}");
  add_layout("B-27", std::nullopt);

  auto cells = call("get_data_for_mapping_operation_0390");
  ASSERT_TRUE(cells.ok) << cells.value;
  // All four cells come back, from every master_id, with numbers as text and a NULL value as null.
  ASSERT_EQ(cells.value.size(), 4u);
  EXPECT_EQ(cells.value[0].dump(), ordered_json({{"master_id", "3"},
                                                 {"column_name", "Part Name"},
                                                 {"cell_value", "PART A"},
                                                 {"row_id", "1"}})
                                       .dump());
  EXPECT_EQ(cells.value[3]["cell_value"], nullptr);
  auto layouts = call("get_dataentry_form_0390");
  ASSERT_EQ(layouts.value.size(), 2u);
  EXPECT_EQ(layouts.value[1].dump(), ordered_json({{"matrix_name", "B-27"},
                                                   {"matrix_columns", nullptr},
                                                   {"matrix_columns_input", "{a}"},
                                                   {"matrix_columns_input_type", "{input}"}})
                                         .dump());

  // Both save commands write a copy in the config folder and in the cache folder. The master copy
  // is JSON indented by two spaces and leaves out master 100, while master 99 is kept.
  EXPECT_EQ(text_of("save_tb_mater_data_to_file", {}), "success");
  EXPECT_EQ(text_of("save_tb_barcode_matrix_to_file", {}), "success");
  const std::string master_text = file(kMasterDataCacheFile);
  EXPECT_EQ(
      master_text.rfind("[\n  {\n    \"master_id\": \"3\",\n    \"column_name\": \"Part Name\"", 0),
      0u)
      << master_text;
  EXPECT_EQ(master_text.find("Left out"), std::string::npos);
  EXPECT_EQ(test::read_file(cache_file(kMasterDataCacheFile)), master_text);

  auto offline = call("read_tb_mater_data");
  ASSERT_TRUE(offline.ok) << offline.value;
  // The offline read returns the three saved cells. Its third entry is the null-valued master 7
  // cell.
  ASSERT_EQ(offline.value.size(), 3u);
  EXPECT_EQ(offline.value[2].dump(), cells.value[3].dump());
  EXPECT_EQ(call("read_tb_barcode_matrix").value.dump(), layouts.value.dump());

  sql_ok("DELETE FROM [BRYL].[dbo].[tb_barcode_matrix]");
  EXPECT_EQ(text_of("save_tb_barcode_matrix_to_file", {}), "success");
  // An empty table is still saved, as "[]", and read back as an empty array.
  EXPECT_EQ(file(kBarcodeMatrixCacheFile), "[]");
  EXPECT_EQ(call("read_tb_barcode_matrix").value, ordered_json::array());
}

TEST_F(StationDbReads, CopyReadingFailures) {
  // Reading a copy needs no connection. A missing copy in both places gives this message.
  EXPECT_EQ(text_of("read_tb_barcode_matrix", {}),
            "Could not read file tb_barcode_matrix.json: Could not find tb_barcode_matrix.json "
            "beside the program or in the local cache");
  test::write_file(place_.config(kBarcodeMatrixCacheFile), "{\"matrix_name\": \"A-23\"}");
  // A top-level object is refused, and so is trailing text after the array.
  EXPECT_EQ(text_of("read_tb_barcode_matrix", {}).rfind("JSON error: ", 0), 0u);
  test::write_file(place_.config(kBarcodeMatrixCacheFile), "[1] x");
  EXPECT_EQ(text_of("read_tb_barcode_matrix", {}).rfind("JSON error: ", 0), 0u);
  test::write_file(place_.config(kBarcodeMatrixCacheFile), "[1, \"a\", {\"z\": 1, \"a\": 2}]");
  // Any array is returned as it stands, with key order kept.
  EXPECT_EQ(call("read_tb_barcode_matrix").value.dump(), R"([1,"a",{"z":1,"a":2}])");
}

TEST_F(StationDbReads, AProgramCopyThatCannotBeWrittenIsLoggedAndTheCacheCopyServes) {
  connect();
  add_layout("C-36", "{x}");
  // A folder where the program's copy belongs cannot be replaced by a file.
  std::filesystem::create_directories(place_.config(kBarcodeMatrixCacheFile) / "held");
  EXPECT_EQ(text_of("save_tb_barcode_matrix_to_file", {}), "success");
  EXPECT_NE(test::read_file(cache_file(kBarcodeMatrixCacheFile)).find("C-36"), std::string::npos);
  const auto log = place_.log_messages();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().rfind("tb_barcode_matrix.json: the copy in the Configuration folder could "
                             "not be written (IO error: ",
                             0),
            0u)
      << log.back();

  // Neither copy writable: the first one's error.
  std::filesystem::remove(cache_file(kBarcodeMatrixCacheFile));
  std::filesystem::create_directories(cache_file(kBarcodeMatrixCacheFile) / "held");
  // With both copies blocked, the answer is an IO error.
  EXPECT_EQ(text_of("save_tb_barcode_matrix_to_file", {}).rfind("IO error: ", 0), 0u);
}

}  // namespace
}  // namespace bryl
