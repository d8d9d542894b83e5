/*
 * Exercises the operation 0390 record files. A row is built from a payload against a column list,
 * and the day files sit in a year-month folder under a records folder beside the program. Batches
 * are searched for and revised across the last year's day files, and new rows are appended to
 * today's file. The fixture places an empty program file in a temporary station folder, sets
 * LOCALAPPDATA and COMPUTERNAME, and fixes a known today so that each day offset maps to a known
 * file name.
 */
#include <gtest/gtest.h>

#include "services/records/operation_record_columns.h"
#include "services/records/record_files.h"
#include "services/records/records_location.h"
#include "services/steps/barcode_scan_file.h"
#include "services/steps/operation_0390_records.h"
#include "support/test_support.h"

namespace bryl {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;

class Operation0390Records : public ::testing::Test {
 protected:
  test::TempDir dir_;
  fs::path program_ = dir_ / "station" / "bryl";
  // The record functions are expected to find day files here, as a sibling of the program file.
  fs::path records_ = dir_ / "station" / "BRYL_Records";
  ScopedEnv appimage_{"APPIMAGE", program_.string()};
  ScopedEnv local_app_{"LOCALAPPDATA", (dir_ / "local").string()};
  ScopedEnv pc_{"COMPUTERNAME", "PC1"};
  const RecordDate today_{std::chrono::year(2025), std::chrono::month(3), std::chrono::day(7)};
  // Creates the program file so that its path exists before any record call.
  void SetUp() override { test::write_file(program_, ""); }

  // Steps back in whole days through sys_days and takes the first seven characters of the dashed
  // date as the month folder; for example, 364 days back gives the 2024-03 folder and
  // Record_2024_03_08.csv, as the expected _source_file below shows.
  fs::path day_file(int days_back) {
    const RecordDate d{std::chrono::sys_days(today_) - std::chrono::days(days_back)};
    return records_ / format_record_date(d, '-').substr(0, 7) / record_file_name(d);
  }
  // Turns a status into one comparable string: "ok", or the error's display text.
  std::string error_of(const Status& s) { return s.ok() ? "ok" : s.error().display(); }
};

TEST(OperationRecordRow, CellsComeFromThePayloadExceptOperatorTimeAndFlag) {
  const std::vector<std::string> columns = {"Batch Number", "Prepare 2D By", "Created_At", "Flag",
                                            "Part Number",  "Shift",         "Tool no."};
  // Keys are matched exactly, so "operate by" in lower case is ignored, as are the ID and _x keys,
  // which have no column.
  const OperationPayload payload = {{"Batch Number", "B\"1"},
                                    {"Operate by", "OP"},
                                    {"Prepare 2D By", "ignored"},
                                    {"Created_At", "ignored"},
                                    {"Flag", "ignored"},
                                    {"Part Number", "0042"},
                                    {"Shift", ""},
                                    {"operate by", "other case"},
                                    {"ID", "7"},
                                    {"_x", "y"}};
  // Prepare 2D By takes the "Operate by" value, and Created_At and Flag take the two arguments
  // instead of the payload. Each value is wrapped as ="…" with inner quotes doubled. An empty
  // value, and a column absent from the payload (Tool no.), give an empty cell.
  EXPECT_EQ(build_operation_row(columns, payload, "2025-03-07 08:00:00", "db-off"),
            (record_csv::Row{"=\"B\"\"1\"", "=\"OP\"", "=\"2025-03-07 08:00:00\"", "=\"db-off\"",
                             "=\"0042\"", "", ""}));
}

TEST_F(Operation0390Records, SearchesTheLast365DaysNewestFirst) {
  const std::string header = "Batch Number,Part Name,Flag\n";
  // Day 364 is inside the search window and day 365 is just outside it. Day 3 holds TWO padded
  // with blanks, and day 0 holds two TWO rows.
  test::write_file(day_file(364), header + "=\"OLD\",=\"p364\",db-off\n");
  test::write_file(day_file(365), header + "=\"GONE\",=\"p365\",db-off\n");
  test::write_file(day_file(3), header + " =\"TWO\" ,=\"older\",db-off\n");
  test::write_file(day_file(0), header + "=\"TWO\",=\"newer\",db-off\n=\"TWO\",=\"second\",x\n");

  auto old = batch_record_from_files("OLD", today_);
  ASSERT_TRUE(old.ok());
  // The match comes back as a JSON array of objects keyed by the header, with the ="…" wrapping
  // removed and the name of the source file added.
  EXPECT_EQ(old->dump(), R"([{"Batch Number":"OLD","Part Name":"p364","Flag":"db-off",)"
                         R"("_source_file":"Record_2024_03_08.csv"}])");
  // A batch found only outside the window is an empty array for reading and a
  // RECORD_NOT_ON_THIS_PC error for revising.
  EXPECT_EQ(batch_record_from_files("GONE", today_)->dump(), "[]");
  EXPECT_EQ(error_of(revise_batch_record_0390("GONE", {}, "db-off", today_)),
            "RECORD_NOT_ON_THIS_PC");
  // The newest day's first matching row is returned first.
  EXPECT_EQ((*batch_record_from_files("TWO", today_))[0]["Part Name"], "newer");

  // The revise changes both rows of the newest file only, trimmed, keeping the fixed columns.
  ASSERT_TRUE(
      revise_batch_record_0390(
          "TWO", {{"Part Name", "P,2"}, {"Batch Number", "X"}, {"Flag", "lost"}}, "", today_)
          .ok());
  // Batch Number keeps TWO and Flag takes the empty flag argument instead of "lost", on the second
  // row as well. The rewritten cells contain quotes or a comma, so they are quoted for CSV.
  EXPECT_EQ(test::read_file(day_file(0)),
            "Batch Number,Part Name,Flag\n\"=\"\"TWO\"\"\",\"=\"\"P,2\"\"\",\n"
            "\"=\"\"TWO\"\"\",\"=\"\"P,2\"\"\",\n");
  // The older file keeps its rows, blanks and all.
  EXPECT_EQ(test::read_file(day_file(3)), header + " =\"TWO\" ,=\"older\",db-off\n");

  // An online revise keeps a pending offline flag.
  ASSERT_TRUE(revise_batch_record_0390("OLD", {}, "db-on", today_).ok());
  EXPECT_EQ((*batch_record_from_files("OLD", today_))[0]["Flag"], "db-off");
}

TEST_F(Operation0390Records, AFileEarlierInTheSearchStopsIt) {
  test::write_file(day_file(1), "Batch Number,Flag\n=\"B\",db-off\n");
  test::write_file(day_file(0), "Batch Number,Other\n=\"A\",x\n");
  // The newest file has no Flag column, and revising stops there with an error rather than going
  // on to the day 1 file, where B is found.
  EXPECT_EQ(error_of(revise_batch_record_0390("B", {}, "db-off", today_)),
            "Column 'Flag' not found");
  // Reading, by contrast, passes over the newest file and finds B one day back.
  EXPECT_EQ((*batch_record_from_files("B", today_))[0]["Batch Number"], "B");

  // A row shorter than its header makes reading fail with the CSV error instead of skipping the
  // file.
  test::write_file(day_file(0), "Batch Number,Flag\n=\"A\"\n");
  EXPECT_EQ(
      batch_record_from_files("B", today_).error().display(),
      "CSV error: record 1 (line 2): found record with 1 fields, but the header has 2 fields");
  // A folder in place of a file cannot be read.
  fs::remove(day_file(0));
  fs::create_directories(day_file(0));
  EXPECT_FALSE(batch_record_from_files("B", today_).ok());
}

TEST_F(Operation0390Records, InsertAppendsToTodaysFileWithOneHeader) {
  ASSERT_TRUE(
      insert_operation_record_0390({{"Batch Number", "B-1"}, {"Operate by", "OP"}}, "db-on").ok());
  ASSERT_TRUE(insert_operation_record_0390({{"Batch Number", "B-1"}}, "db-off").ok());
  // The insert uses the real clock, so the file is located through today_local() rather than the
  // fixed today_.
  const fs::path file = records_ / format_record_date(today_local(), '-').substr(0, 7) /
                        record_file_name(today_local());
  auto table = read_record_file(file);
  ASSERT_TRUE(table.ok()) << table.error().display();
  // The full header has 51 columns, from Part Name to Flag. Index 4 is the batch, 28 the operator,
  // 49 the creation time and 50 the flag.
  EXPECT_EQ(table->header.size(), 51u);
  EXPECT_EQ(table->header.front(), "Part Name");
  EXPECT_EQ(table->header.back(), "Flag");
  ASSERT_EQ(table->rows.size(), 2u);
  EXPECT_EQ(table->rows[0][4], "=\"B-1\"");
  EXPECT_EQ(table->rows[0][28], "=\"OP\"");
  // The second insert gave no operator, so that cell is empty.
  EXPECT_EQ(table->rows[1][28], "");
  EXPECT_EQ(table->rows[1][50], "=\"db-off\"");
  EXPECT_TRUE(table->rows[0][49].starts_with("=\"20"));

  // A month folder that cannot be created: a regular file stands in its place.
  fs::remove_all(file.parent_path());
  test::write_file(file.parent_path(), "");
  // The failure comes back as an Io error instead of being ignored.
  EXPECT_EQ(insert_operation_record_0390({}, "db-on").error().kind(), AppError::Kind::Io);
}

// A day file that exists but is empty (made by hand, or cut short) is given its header before its
// first row: a file that began with a row could not be read back by its column names.
TEST_F(Operation0390Records, AnEmptyDayFileGetsTheHeaderBeforeItsFirstRow) {
  struct Case {
    // Plain function pointers are used, so the captureless lambdas below convert to them.
    Result<fs::path> (*day_file)();
    Status (*append)();
    std::string first_column;
  };
  const Case cases[] = {
      {todays_operation_record_path,
       [] {
         return insert_operation_record_0390({{"Batch Number", "B-1"}}, "db-off");
       },
       "Part Name"},
      {todays_barcode_record_path,
       [] {
         return append_scan_rows_to_barcode_file({{"B-1", "QR1", "-", "2025-03-07 10:00:00", "OK"}},
                                                 "db-off");
       },
       "Batch no."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first_column);
    auto file = c.day_file();
    ASSERT_TRUE(file.ok());
    // Today's file is emptied before the append, so the header must be written by the append
    // itself.
    test::write_file(*file, "");
    ASSERT_TRUE(c.append().ok());
    auto table = read_record_file(*file);
    ASSERT_TRUE(table.ok()) << table.error().display();
    EXPECT_EQ(table->header.front(), c.first_column);
    ASSERT_EQ(table->rows.size(), 1u);
    // The flag argument ends up in the row's last cell.
    EXPECT_NE(table->rows[0].back().find("db-off"), std::string::npos);
  }
}

}  // namespace
}  // namespace bryl
