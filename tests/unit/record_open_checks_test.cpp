/*
 * Tests the checks that report whether a day's operation or barcode record file, or the previous
 * day's, is held open, and the reading of yesterday's and today's records for display. A day can
 * have a plain file and per-PC files with a "__" suffix in its month folder, and both kinds are
 * probed and read.
 */
#include <gtest/gtest.h>

#include "services/steps/recent_records.h"
#include "services/steps/record_open_checks.h"
#include "support/test_support.h"

namespace bryl {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;

class RecordOpenChecks : public ::testing::Test {
 protected:
  test::TempDir dir_;
  fs::path program_ = dir_ / "station" / "bryl";
  fs::path records_ = dir_ / "station" / "BRYL_Records";
  fs::path barcodes_ = dir_ / "station" / "BRYL_Barcode_Records";
  ScopedEnv appimage_{"APPIMAGE", program_.string()};
  ScopedEnv local_app_{"LOCALAPPDATA", (dir_ / "local").string()};
  ScopedEnv pc_{"COMPUTERNAME", "PC1"};
  void SetUp() override { test::write_file(program_, ""); }
};

// 2024 is a leap year, so the day before 2024-03-01 is 02-29 in the 2024-02 folder. The probe sees
// the day's file first, then that one, and answering false for it makes the result true.
TEST_F(RecordOpenChecks, ChecksTheDayAndTheDayBefore) {
  const fs::path before = records_ / "2024-02" / "Record_2024_02_29__PC01.csv";
  test::write_file(before, "Batch Number\n");
  test::write_file(records_ / "2024-03" / "Record_2024_03_01.csv", "Batch Number\n");
  std::vector<fs::path> probed;
  auto probe = [&](const fs::path& p) {
    probed.push_back(p);
    return p != before;  // held open by another program
  };
  EXPECT_EQ(*operation_file_is_open("Record_2024_03_01.csv", probe), true);
  ASSERT_EQ(probed.size(), 2u);
  EXPECT_EQ(probed[0].filename(), "Record_2024_03_01.csv");
  // With the default probe and nothing holding the files, neither day reads as open. A day without
  // any files is not open either.
  EXPECT_EQ(*operation_file_is_open("Record_2024_03_01.csv"), false);
  EXPECT_EQ(*operation_file_is_open("Record_2024_03_03.csv"), false);

  // A real failure: a folder where a record file should be.
  fs::create_directories(barcodes_ / "2024-12" / "Record_2024_12_31.csv");
  EXPECT_EQ(*barcode_file_is_open("Record_2025_1_1"), true);
  EXPECT_EQ(*operation_file_is_open("Record_2025_01_01.csv"), false);

  const std::pair<const char*, const char*> names[] = {
      {"record_2025_03_07.csv", "Filename format must be Record_YYYY_MM_DD.csv"},
      {"Record_2025_03.csv", "Invalid day in filename"},
      {"Record_2025_13_01.csv", "Invalid date in filename"},
      {"Record_2025_03_07.txt", "Invalid day in filename"},
  };
  for (const auto& [name, error] : names) {
    EXPECT_EQ(barcode_file_is_open(name).error().display(), error) << name;
  }
  // The first day the date type has: no day before it, and no failure.
  EXPECT_EQ(*operation_file_is_open("Record_-32767_01_01.csv"), false);
}

// Today gets a plain file and a __PC01 file, and yesterday a plain file. Rows come from yesterday
// first, then today's plain file, then its __PC01 file. Header names are trimmed, a repeated
// column keeps its last cell (db-on), and cells are unwrapped, so ="0012" becomes 0012 and a bare
// =" becomes empty.
TEST_F(RecordOpenChecks, ReadsYesterdayThenTodayUnwrapped) {
  const std::time_t now = std::time(nullptr);
  auto file_of = [&](std::time_t t, const std::string& suffix) {
    std::tm tm{};
    localtime_r(&t, &tm);
    const RecordDate d{std::chrono::year(tm.tm_year + 1900),
                       std::chrono::month(static_cast<unsigned>(tm.tm_mon + 1)),
                       std::chrono::day(static_cast<unsigned>(tm.tm_mday))};
    return records_ / format_record_date(d, '-').substr(0, 7) /
           ("Record_" + format_record_date(d, '_') + suffix + ".csv");
  };
  test::write_file(file_of(now, ""),
                   " Batch Number ,Flag,Flag,Note\n=\"0012\",=\"db-off\",db-on,=\"\n");
  test::write_file(file_of(now, "__PC01"), "Batch Number,Note\n=\"A\"\"B\",\" =\"\" x \"\"\"\n");
  test::write_file(file_of(now - 86400, ""), "Batch Number\n=\"Y\"\n");
  auto rows = read_recent_records(now);
  ASSERT_TRUE(rows.ok()) << rows.error().display();
  EXPECT_EQ(rows->dump(), R"([{"Batch Number":"Y"},)"
                          R"({"Batch Number":"0012","Flag":"db-on","Note":""},)"
                          R"({"Batch Number":"A\"B","Note":" x "}])");

  // One bad row in any of the files fails the whole read as a CSV error.
  test::write_file(file_of(now, "__PC01"), "Batch Number,Note\nshort\n");
  EXPECT_EQ(read_recent_records(now).error().kind(), AppError::Kind::Csv);
}

// Only the ="…" form is unwrapped. Doubled quotes inside become one, a wrap inside a wrap is
// removed too, and text that is merely quoted stays as it is.
TEST(LogCellValue, UnwrapsAsThePagesExpect) {
  EXPECT_EQ(log_cell_value("=\"0012\""), "0012");
  EXPECT_EQ(log_cell_value("=\""), "");
  EXPECT_EQ(log_cell_value("=\"=\"x\"\""), "x");
  EXPECT_EQ(log_cell_value("=\"a\"\"b\""), "a\"b");
  EXPECT_EQ(log_cell_value("db-on"), "db-on");
  EXPECT_EQ(log_cell_value("\"x\""), "\"x\"");
}

}  // namespace
}  // namespace bryl
