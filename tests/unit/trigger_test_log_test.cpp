/*
 * Checks the trigger-test CSV log: field quoting, the file's exact preamble and rows, the monthly
 * folder and timestamped file name, and which paths append may write to. Times come from
 * local_moment, so the expected text matches whatever zone the machine uses. row builds a log row
 * whose mismatch column follows from its two counts.
 */
#include "services/plc/trigger_test_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "support/test_support.h"

namespace bryl {
namespace {

namespace fs = std::filesystem;

// 31 January 2025 14:05:09 in the local time of the test, whatever its zone.
std::time_t local_moment(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  // std::tm counts years from 1900 and months from zero.
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // -1 lets mktime decide whether daylight saving applies, so the result is the given wall-clock
  // time.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

PlcTriggerTestLogRow row(std::string event, std::uint32_t triggers, std::uint32_t units,
                         std::string scan) {
  // Source and input are fixed. Mismatch is "No" only when trigger and unit counts are equal; for
  // example, 1 and 0 gives "Yes".
  return {std::move(event),
          triggers,
          units,
          std::move(scan),
          "Kognex_USB",
          "X7",
          triggers == units ? "No" : "Yes"};
}

TEST(CsvLogField, QuotesOnlyCommaQuoteAndLineFeed) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"AB,12", "\"AB,12\""},
      {"A\"B", "\"A\"\"B\""},
      {"A\nB", "\"A\nB\""},
      {"A\rB", "A\rB"},
      {"", ""},
      {"plain", "plain"},
  };
  // Only a comma, a quote or a line feed causes quoting, and inner quotes are doubled. A lone
  // carriage return is written as it is.
  for (const auto& [in, out] : cases) EXPECT_EQ(csv_log_field(in), out) << in;
}

TEST(TriggerTestLog, FileByteForByte) {
  test::TempDir dir;
  const std::time_t start = local_moment(2025, 1, 31, 14, 5, 9);
  // Starting writes the file at once, in a year-month folder, with a name made from the start
  // second. The PC name "A,B" is written unquoted in the preamble.
  auto path = start_trigger_test_log(dir.path(), start, "A,B", "X7", "Kognex_USB");
  ASSERT_TRUE(path.ok()) << path.error().display();
  const fs::path expected =
      dir / "log_debug" / "2025-01" / "Trigger_and_SN 2025_01_31_14_05_09.csv";
  EXPECT_EQ(*path, expected.string());
  const std::string preamble =
      "PC Name,A,B\nPLC Trigger Input,X7\nScan Source,Kognex_USB\nSession Start,2025-01-31 "
      "14:05:09\n\nTimestamp,Event,Trigger Count,Unit Count,Scan Value,Scan Source,PLC "
      "Input,Mismatch\n";
  EXPECT_EQ(test::read_file(expected), preamble);

  const std::time_t later = local_moment(2025, 1, 31, 14, 5, 10);
  ASSERT_TRUE(
      append_trigger_test_log_row(dir.path(), later, *path, row("PLC Trigger", 1, 0, "")).ok());
  ASSERT_TRUE(
      append_trigger_test_log_row(dir.path(), later, *path, row("Unit Scan", 1, 1, "AB,12")).ok());
  // The largest 32-bit count prints in full, and the scan value's quote is doubled inside quotes.
  ASSERT_TRUE(append_trigger_test_log_row(dir.path(), later, *path,
                                          row("PLC Trigger", 4294967295u, 1, "A\"B"))
                  .ok());
  EXPECT_EQ(test::read_file(expected),
            preamble +
                "2025-01-31 14:05:10,PLC Trigger,1,0,,Kognex_USB,X7,Yes\n"
                "2025-01-31 14:05:10,Unit Scan,1,1,\"AB,12\",Kognex_USB,X7,No\n"
                "2025-01-31 14:05:10,PLC Trigger,4294967295,1,\"A\"\"B\",Kognex_USB,X7,Yes\n");

  // Started again within the same second: the run's file starts afresh.
  ASSERT_TRUE(start_trigger_test_log(dir.path(), start, "A,B", "X7", "Kognex_USB").ok());
  // Starting again at the same second truncates the file back to its preamble, dropping the three
  // rows.
  EXPECT_EQ(test::read_file(expected), preamble);
  // A new month, a new folder.
  auto february =
      start_trigger_test_log(dir.path(), local_moment(2025, 2, 1, 0, 0, 0), "PC", "X0", "Keyence");
  ASSERT_TRUE(february.ok());
  EXPECT_TRUE(fs::exists(dir / "log_debug" / "2025-02" / "Trigger_and_SN 2025_02_01_00_00_00.csv"));
}

TEST(TriggerTestLog, AppendRefusesMissingFilesAndPathsOutsideTheLogFolder) {
  test::TempDir dir;
  const std::time_t now = local_moment(2025, 3, 1, 8, 0, 0);
  const std::string missing = (dir / "log_debug" / "2025-03" / "nothing.csv").string();
  // A missing file is refused by name and is not created.
  EXPECT_EQ(append_trigger_test_log_row(dir.path(), now, missing, row("PLC Trigger", 1, 0, ""))
                .error()
                .display(),
            "Log file not found: " + missing);
  EXPECT_FALSE(fs::exists(missing));

  // Files outside log_debug stay untouched, whether named directly, through "..", or a link.
  test::write_file(dir / "Configuration" / "plc_config.json", "{}");
  fs::create_directories(dir / "log_debug");
  // A relative path counts as outside too, even though it names log_debug.
  std::vector<std::string> outside = {
      (dir / "Configuration" / "plc_config.json").string(),
      (dir / "log_debug" / ".." / "Configuration" / "plc_config.json").string(),
      std::string("log_debug/x.csv")};
  // Wine makes no symbolic links.
  std::error_code no_links;
  // The error-code overload lets link creation fail without throwing. The link case is added only
  // when the link was made.
  fs::create_symlink(dir / "Configuration", dir / "log_debug" / "link", no_links);
  if (!no_links) outside.push_back((dir / "log_debug" / "link" / "plc_config.json").string());
  for (const std::string& path : outside) {
    EXPECT_EQ(append_trigger_test_log_row(dir.path(), now, path, row("Unit Scan", 0, 1, "SN"))
                  .error()
                  .display(),
              "Log file is outside the log_debug folder: " + path);
  }
  // None of the refused appends touched the configuration file.
  EXPECT_EQ(test::read_file(dir / "Configuration" / "plc_config.json"), "{}");

  // A folder where the file should be: the system's error.
  fs::create_directories(dir / "log_debug" / "folder.csv");
  // A directory at the file's path fails with the system's message. Only its "IO error: " prefix
  // is checked, since the rest varies.
  EXPECT_EQ(
      append_trigger_test_log_row(dir.path(), now, (dir / "log_debug" / "folder.csv").string(),
                                  row("Unit Scan", 0, 1, "SN"))
          .error()
          .display()
          .rfind("IO error: ", 0),
      0u);
}

}  // namespace
}  // namespace bryl
