/*
 * Tests update_batch_record_cells, which sets named cells on each row of one batch in a day's
 * record file under the records folder. The fixture points APPIMAGE at an empty program file
 * inside the temp folder, so the records folder it writes into sits beside it, and it also sets
 * LOCALAPPDATA and COMPUTERNAME. Golden fixtures fix the expected bytes of a successful update.
 * The refusal cases check both the error text and that the file is left byte-for-byte as it was.
 */
#include <gtest/gtest.h>

#include <regex>

#include "services/steps/batch_record_cells.h"
#include "support/test_support.h"

namespace bryl {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;

const fs::path kFixtures = fs::path(BRYL_SOURCE_DIR) / "tests" / "fixtures" / "steps";

class BatchRecordCells : public ::testing::Test {
 protected:
  test::TempDir dir_;
  fs::path program_ = dir_ / "station" / "bryl";
  fs::path records_ = dir_ / "station" / "BRYL_Records";
  fs::path day_ = records_ / "2025-03" / "Record_2025_03_07.csv";
  // The ScopedEnv members come after the paths because members initialise in declaration order;
  // program_ must already hold its value when appimage_ copies it.
  ScopedEnv appimage_{"APPIMAGE", program_.string()};
  ScopedEnv local_app_{"LOCALAPPDATA", (dir_ / "local").string()};
  ScopedEnv pc_{"COMPUTERNAME", "PC1"};
  // Creates the empty program file at the path APPIMAGE names before each test.
  void SetUp() override { test::write_file(program_, ""); }

  // Writes the same five cells for batch; the barcode holds a double quote, so the written field
  // must be quoted, and flag defaults to db-on.
  Status update_0500(const std::string& batch, const std::string& flag = "db-on") {
    return update_batch_record_cells("Record_2025_03_07.csv", batch,
                                     {{"2D Barcode Reading", "QR\"7"},
                                      {"EXP_TIME_Last 2DSCAN", "2025-03-07 10:00:00"},
                                      {"EXP_TIME_Last 2DSCAN By", "OP1"},
                                      {"ExposureTime(Minute)_2D", ""},
                                      {"Flag", flag}});
  }
  // Turns a Status into the text the assertions compare, with ok standing for success.
  std::string error_of(const Status& s) { return s.ok() ? "ok" : s.error().display(); }
};

TEST_F(BatchRecordCells, UpdatesEveryRowOfTheBatchByteForByte) {
  test::write_file(day_, test::read_file(kFixtures / "operation_before.csv"));
  ASSERT_TRUE(update_0500("B-001").ok());
  // Both rows of B-001 changed; the pending "db-off" of the second stays for the resync; the
  // plain "db-on" of B-002 and the cell with a comma are written back as they were.
  EXPECT_EQ(test::read_file(day_), test::read_file(kFixtures / "operation_after_0500.csv"));
}

TEST_F(BatchRecordCells, RefusalsLeaveTheFileAsItWas) {
  const std::string before = test::read_file(kFixtures / "operation_before.csv");
  test::write_file(day_, before);
  // Found by the trimmed search, but the exact comparison does not match " B-003".
  EXPECT_EQ(error_of(update_0500("B-003")), "RECORD_NOT_ON_THIS_PC");
  // A batch that is absent from the file gets the same refusal as one that only matches after
  // trimming.
  EXPECT_EQ(error_of(update_0500("B-404")), "RECORD_NOT_ON_THIS_PC");
  // A name without its day part and a name with a lowercase prefix each get their own message
  // rather than a lookup error.
  EXPECT_EQ(error_of(update_batch_record_cells("Record_2025_03.csv", "B-001", {{"Flag", "x"}})),
            "Invalid day in filename");
  EXPECT_EQ(error_of(update_batch_record_cells("record_2025_03_07.csv", "B-001", {{"Flag", "x"}})),
            "Filename format must be Record_YYYY_MM_DD.csv");
  // None of the four refusals above changed the file.
  EXPECT_EQ(test::read_file(day_), before);

  struct Case {
    const char* content;
    const char* error;
  };
  // Each content must be refused. The first two each lack one column the update writes. The third
  // has a valid B-001 row followed by a short B-001 row, so the error comes from the second row
  // while the file stays whole.
  const Case cases[] = {
      {"Batch Number,2D Barcode Reading,EXP_TIME_Last 2DSCAN,EXP_TIME_Last 2DSCAN By,Flag\n"
       "B-001,,,,db-on\n",
       "Column 'ExposureTime(Minute)_2D' not found"},
      {"Batch Number,2D Barcode Reading,EXP_TIME_Last 2DSCAN,EXP_TIME_Last 2DSCAN By,"
       "ExposureTime(Minute)_2D\nB-001,,,,\n",
       "Column 'Flag' not found"},
      {"Batch Number,2D Barcode Reading,EXP_TIME_Last 2DSCAN,EXP_TIME_Last 2DSCAN By,"
       "ExposureTime(Minute)_2D,Flag\nB-001,,,,,db-on\nB-001,,,,db-on\n",
       "CSV error: record 2 (line 3): found record with 5 fields, but the header has 6 fields"},
  };
  for (const Case& c : cases) {
    test::write_file(day_, c.content);
    EXPECT_EQ(error_of(update_0500("B-001")), c.error);
    EXPECT_EQ(test::read_file(day_), c.content);
  }
}

TEST_F(BatchRecordCells, ReadsAnyEncodingAndWritesLfUtf8WithItsOwnHeader) {
  // Another column order, a further column, CR LF line ends and a byte-order mark.
  test::write_file(day_,
                   "\xEF\xBB\xBF"
                   "Flag,Extra,Oven Time Out Record By,Batch Number,Oven Time Out Record\r\n"
                   "=\"db-off\",x,,=\"B-1\",\r\n"
                   "db-on,\"a,b\",,=\"B-2\",\r\n");
  // Both batch cells are stored in the =\"...\" text form, yet the plain value B-2 finds its row,
  // and the new cells are placed by header name despite the other column order.
  ASSERT_TRUE(update_batch_record_cells("Record_2025_03_07.csv", "B-2",
                                        {{"Oven Time Out Record", "2025-03-07 09:00:00"},
                                         {"Oven Time Out Record By", "0007"},
                                         {"Flag", "db-off"}})
                  .ok());
  // The mark and the CRs are gone, and each written value is wrapped as =\"...\". A field holding
  // a quote or a comma is quoted with its quotes doubled, so 0007 becomes \"=\"\"0007\"\"\", while
  // the untouched a,b only gains outer quotes.
  EXPECT_EQ(test::read_file(day_),
            "Flag,Extra,Oven Time Out Record By,Batch Number,Oven Time Out Record\n"
            "\"=\"\"db-off\"\"\",x,,\"=\"\"B-1\"\"\",\n"
            "\"=\"\"db-off\"\"\",\"a,b\",\"=\"\"0007\"\"\",\"=\"\"B-2\"\"\","
            "\"=\"\"2025-03-07 09:00:00\"\"\"\n");

  // UTF-16 with its mark; a batch cell of only `="` is compared as those two characters.
  const std::u16string text = u"\uFEFFBatch Number,Flag\r\n\"=\"\"\",db-on\r\nไทย,db-on\r\n";
  // Writes each UTF-16 unit low byte first, so the file is little-endian and starts with the
  // matching mark bytes.
  std::string bytes;
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  test::write_file(day_, bytes);
  ASSERT_TRUE(update_batch_record_cells("Record_2025_03_07.csv", "ไทย", {{"Flag", "db-off"}}).ok());
  // This matches the row whose batch cell is the two characters =\", because a lone =\" is not
  // unwrapped. The Thai row changed by the call above stays as it was.
  ASSERT_TRUE(update_batch_record_cells("Record_2025_03_07.csv", "=\"", {{"Flag", "db-off"}}).ok());
  EXPECT_EQ(test::read_file(day_),
            "Batch Number,Flag\n\"=\"\"\",\"=\"\"db-off\"\"\"\nไทย,\"=\"\"db-off\"\"\"\n");
}

TEST_F(BatchRecordCells, FindsTheDayBeforeAndPcSuffixedFiles) {
  const std::string content = "Batch Number,Flag\n=\"B-9\",db-off\n";
  // A file from the day before the named date, in the previous month's folder and with a PC
  // suffix, is still searched.
  const fs::path suffixed = records_ / "2025-02" / "Record_2025_02_28__PC7.csv";
  test::write_file(suffixed, content);
  // Named 1 March, the batch is found and updated in the 28 February file.
  ASSERT_TRUE(update_batch_record_cells("Record_2025_03_01.csv", "B-9", {{"Flag", "db-off"}}).ok());
  EXPECT_EQ(test::read_file(suffixed), "Batch Number,Flag\n\"=\"\"B-9\"\"\",\"=\"\"db-off\"\"\"\n");
  // Two days before the named date is out of reach.
  EXPECT_EQ(error_of(update_batch_record_cells("Record_2025_03_02.csv", "B-9", {{"Flag", "x"}})),
            "RECORD_NOT_ON_THIS_PC");
}

}  // namespace
}  // namespace bryl
