/*
 * Checks the record file helpers: parsing a date out of a "Record_YYYY_MM_DD" name, finding a
 * column by header, listing day and month files in the local and shared records folders, finding a
 * batch on a day or the day before, and reading barcode rows by header name. The RecordFiles
 * fixture points APPIMAGE at a temporary station, so local records live in station/BRYL_Records
 * under month folders. use_share adds a shared folder by writing records_path.json into the
 * station's Configuration folder.
 */
#include <gtest/gtest.h>

#include "services/records/record_files.h"
#include "support/test_support.h"

namespace bryl {
namespace {

namespace fs = std::filesystem;
using std::chrono::day;
using std::chrono::month;
using std::chrono::year;
using test::ScopedEnv;

RecordDate date(int y, unsigned m, unsigned d) {
  return RecordDate{year(y), month(m), day(d)};
}

TEST(RecordFileNames, ParseDates) {
  struct Case {
    const char* name;
    const char* error;  // null: parses to 7 March 2025
  };
  // A suffix after the date and a missing ".csv" are accepted, as are single digits and "+" signs.
  // An uppercase ".CSV" leaves "07.CSV" as the day, which is not a number. Numbers are parsed
  // before the calendar check, so day 30 of month 2 and month 13 give "Invalid date", while "-3"
  // gives "Invalid month".
  const Case cases[] = {
      {"Record_2025_03_07__LINE-3.csv", nullptr},
      {"Record_2025_03_07", nullptr},
      {"Record_2025_3_7.csv", nullptr},
      {"Record_+2025_+3_+7.csv", nullptr},
      {"Record_2025_02_30.csv", "Invalid date in filename"},
      {"Record_2025.csv", "Invalid month in filename"},
      {"Record_2025_03_07.CSV", "Invalid day in filename"},
      {"Record_x_03_07.csv", "Invalid year in filename"},
      {"Record_2025_-3_07.csv", "Invalid month in filename"},
      {"Record_2025_13_07.csv", "Invalid date in filename"},
      {"Report_2025_03_07.csv", "Filename format must be Record_YYYY_MM_DD.csv"},
      {"Record.csv", "Filename format must be Record_YYYY_MM_DD.csv"},
      {"abc", "Filename format must be Record_YYYY_MM_DD.csv"},
      {"Record_", "Invalid year in filename"},
  };
  for (const Case& c : cases) {
    auto parsed = parse_record_file_name(c.name);
    if (c.error) {
      ASSERT_FALSE(parsed.ok()) << c.name;
      EXPECT_EQ(parsed.error().display(), c.error) << c.name;
    } else {
      ASSERT_TRUE(parsed.ok()) << c.name << ": " << parsed.error().display();
      EXPECT_EQ(*parsed, date(2025, 3, 7)) << c.name;
    }
  }
  // A negative year is accepted, although a negative month is not.
  EXPECT_EQ(*parse_record_file_name("Record_-5_1_1.csv"), date(-5, 1, 1));
}

TEST(RecordFileNames, ColumnIndex) {
  // The first of two equal headers wins (index 1, not 2), and the match is case-sensitive.
  EXPECT_EQ(*record_column_index({"A", "Batch Number", "Batch Number"}, "Batch Number"), 1u);
  EXPECT_EQ(record_column_index({"A"}, "batch number").error().display(),
            "Column 'batch number' not found");
}

class RecordFiles : public ::testing::Test {
 protected:
  test::TempDir dir_;
  fs::path program_ = dir_ / "station" / "bryl";
  fs::path local_ = dir_ / "station" / "BRYL_Records";
  fs::path share_ = dir_ / "share";
  void SetUp() override { test::write_file(program_, ""); }
  ScopedEnv appimage_{"APPIMAGE", program_.string()};
  ScopedEnv local_app_{"LOCALAPPDATA", (dir_ / "local").string()};
  ScopedEnv pc_{"COMPUTERNAME", "PC1"};

  // The shared path is JSON-quoted into the file, so its backslashes and quotes survive.
  void use_share() {
    fs::create_directories(share_);
    test::write_file(
        program_.parent_path() / "Configuration" / "records_path.json",
        "{\"shared_path\":" + test::json_quoted(share_.string()) + ",\"mode\":\"shared_folder\"}");
  }
  // The header pads "Batch Number" with blanks, and the cell holds  ="B-9"  written with doubled
  // quotes. The lookup still finds "B-9", so it sees past both the padding and the =" " wrapper.
  static void operation_file(const fs::path& p, const std::string& batch) {
    test::write_file(p, "Part Name, Batch Number ,Flag\nP,\" =\"\"" + batch + "\"\" \",db-on\n");
  }
};

TEST_F(RecordFiles, ListsByDateAndMonthActiveFirst) {
  const auto d = date(2025, 3, 7);
  // Only names for the exact date inside a month folder count: the "__PC1" suffix and "070" match,
  // while the next day, a lowercase "record" and ".CSV" do not.
  for (const char* n :
       {"Record_2025_03_07__PC1.csv", "Record_2025_03_07.csv", "Record_2025_03_070.csv",
        "Record_2025_03_08.csv", "record_2025_03_07.csv", "Record_2025_03_07.CSV"}) {
    test::write_file(local_ / "2025-03" / n, "");
  }
  test::write_file(local_ / "Record_2025_03_07.csv", "");          // not inside a month folder
  test::write_file(local_ / "odd" / "Record_1999_01_01.csv", "");  // any sub-folder name
  // Sorted bytewise, '.' comes before '0' and '0' before '_', which gives the order below.
  auto day_files = list_record_files_in_folder(local_, d);
  ASSERT_EQ(day_files.size(), 3u);
  EXPECT_EQ(day_files[0].filename(), "Record_2025_03_07.csv");
  EXPECT_EQ(day_files[1].filename(), "Record_2025_03_070.csv");
  EXPECT_EQ(day_files[2].filename(), "Record_2025_03_07__PC1.csv");
  // The five are the four matching "Record_" names in the month folder plus the one under "odd".
  EXPECT_EQ(list_month_record_files(local_).size(), 5u);
  // A missing folder lists nothing rather than failing.
  EXPECT_TRUE(list_record_files_in_folder(dir_ / "missing", d).empty());

  use_share();
  test::write_file(share_ / "BRYL_Records" / "2025-03" / "Record_2025_03_07.csv", "");
  auto listed = list_record_files_for_date(d);
  // The shared file comes first, then the three local ones.
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_EQ(listed[0], share_ / "BRYL_Records" / "2025-03" / "Record_2025_03_07.csv");
  EXPECT_EQ(listed[1], local_ / "2025-03" / "Record_2025_03_07.csv");
  // Counts all operation files: the five local ones plus the one shared.
  EXPECT_EQ(list_operation_record_files().size(), 6u);
}

TEST_F(RecordFiles, ShareEqualToTheProgramFolderListsEachFileOnce) {
  test::write_file(local_ / "2025-03" / "Record_2025_03_07.csv", "");
  // When the shared path is the program folder itself, its BRYL_Records is the local folder, so
  // the file is listed once.
  test::write_file(program_.parent_path() / "Configuration" / "records_path.json",
                   "{\"shared_path\":" + test::json_quoted(program_.parent_path().string()) +
                       ",\"mode\":\"shared\"}");
  EXPECT_EQ(list_record_files_for_date(date(2025, 3, 7)).size(), 1u);
  EXPECT_EQ(list_record_files_for_date_with_share(date(2025, 3, 7)).size(), 1u);
}

TEST_F(RecordFiles, FindsTheBatchOnTheDayOrTheDayBefore) {
  // The batch sits in the last file of February, and a lookup for the first of March searches that
  // day and the day before, across the month boundary.
  operation_file(local_ / "2025-02" / "Record_2025_02_28.csv", "B-9");
  test::write_file(local_ / "2025-03" / "Record_2025_03_01.csv",
                   "Batch Number,Flag\nB-1,x,extra\n=\",y\n");
  auto found = find_record_by_batch("Record_2025_03_01.csv", "B-9");
  ASSERT_TRUE(found.ok()) << found.error().display();
  EXPECT_EQ(found->first, local_ / "2025-02" / "Record_2025_02_28.csv");
  EXPECT_EQ(found->second, "Record_2025_02_28.csv");
  // The row of the wrong width is skipped; "=\"" is compared as it stands.
  EXPECT_EQ(find_record_by_batch("Record_2025_03_01.csv", "B-1").error().display(),
            "RECORD_NOT_ON_THIS_PC");
  EXPECT_TRUE(find_record_by_batch("Record_2025_03_01.csv", "=\"").ok());
  // One day later, February is no longer the day before, so the batch is not found.
  EXPECT_EQ(find_record_by_batch("Record_2025_03_02.csv", "B-9").error().display(),
            "RECORD_NOT_ON_THIS_PC");
  EXPECT_EQ(find_record_by_batch("Rec.csv", "B-9").error().display(),
            "Filename format must be Record_YYYY_MM_DD.csv");
  // Leap year: 1 March 2024 looks at 29 February.
  operation_file(local_ / "2024-02" / "Record_2024_02_29__PC1.csv", "L");
  EXPECT_TRUE(find_record_by_batch("Record_2024_03_01.csv", "L").ok());
}

TEST_F(RecordFiles, BarcodeRecordsReadByHeaderName) {
  record_csv::Table t;
  // Columns are matched by name, in any order and alongside extra columns.
  t.header = {"Extra", "Flag", "Result", "Scan Time", "Matrix ID", "2D Barcode", "Batch no."};
  t.rows = {{"e", "db-off", "PASS", "t", "-", "QR", "B"}};
  auto records = read_barcode_records(t);
  ASSERT_TRUE(records.ok());
  EXPECT_EQ((*records)[0], (BarcodeRecord{"B", "QR", "-", "t", "PASS", "db-off"}));
  t.header[1] = "Flags";
  EXPECT_EQ(read_barcode_records(t).error().display(), "CSV error: missing field `Flag`");
  t.header[1] = "Result";
  EXPECT_EQ(read_barcode_records(t).error().display(), "CSV error: duplicate field `Result`");
  // A record built from bare fields needs exactly six of them.
  EXPECT_EQ(barcode_record_from_fields({"a", "b"}).error().display(),
            "CSV error: invalid length 2, expected struct BarcodeRecord with 6 elements");
  EXPECT_EQ(record_csv::format_row(barcode_record_header()),
            "Batch no.,2D Barcode,Matrix ID,Scan Time,Result,Flag\n");
}

}  // namespace
}  // namespace bryl
