/*
 * Tests the record file CSV dialect. rewrite_record_file must match a golden file byte for byte,
 * and read_record_file must honour byte-order marks and mixed line ends, skip empty lines and
 * report a row of the wrong width. record_csv must quote and parse fields as expected, and the
 * =\"...\" text form must wrap and unwrap correctly. The last test round-trips a hundred thousand
 * rows.
 */
#include <gtest/gtest.h>

#include "services/files/csv_dialect.h"
#include "services/records/internal/record_writes_unlocked.h"
#include "services/records/record_files.h"
#include "support/test_support.h"

namespace bryl {
namespace {

namespace fs = std::filesystem;
using record_csv::Row;

// Path to a named fixture under tests/fixtures/records in the source tree.
fs::path fixture(const std::string& name) {
  return fs::path(BRYL_SOURCE_DIR) / "tests" / "fixtures" / "records" / name;
}

TEST(CsvDialect, RewriteIsByteForByteTheGoldenFile) {
  test::TempDir dir;
  const fs::path file = dir / "Record_2025_03_07.csv";
  const Row header = {"Batch Number", "Part Name", "Note"};
  // The rows cover a comma, an already wrapped value, embedded quotes, a newline and an all-empty
  // row.
  ASSERT_TRUE(
      rewrite_record_file(
          file, header,
          {{"B-001", "Plain", "a, b"}, {"=\"007\"", "Say \"hi\"", "two\nlines"}, {"", "", ""}})
          .ok());
  EXPECT_EQ(test::read_file(file), test::read_file(fixture("written.csv")));

  // Read back, every value comes out as it went in.
  auto table = read_record_file(file);
  ASSERT_TRUE(table.ok());
  std::vector<Row> values;
  for (auto& r : table->rows) {
    Row v;
    // The stored text keeps its =\"...\" wrapping, so each cell is unwrapped before it is compared
    // with the input.
    for (auto& c : r) v.push_back(record_csv::unwrap_excel_text(c));
    values.push_back(v);
  }
  EXPECT_EQ(values,
            (std::vector<Row>{
                {"B-001", "Plain", "a, b"}, {"007", "Say \"hi\"", "two\nlines"}, {"", "", ""}}));
}

TEST(CsvDialect, ByteOrderMarksAreHonoured) {
  const Row expected_utf8 = {"B1", "QR1", "12", "2025-03-07 08:00:00", "PASS", "db-on"};
  // The UTF-16 fixtures hold an accented character in the barcode, which the UTF-8 fixture does
  // not.
  const Row expected_utf16 = {"B1", "QR\u00e91", "12", "2025-03-07 08:00:00", "PASS", "db-on"};
  struct Case {
    const char* file;
    Row row;
  };
  for (const Case& c :
       {Case{"utf8_bom.csv", expected_utf8}, Case{"utf16le_bom.csv", expected_utf16},
        Case{"utf16be_bom.csv", expected_utf16}}) {
    auto table = read_record_file(fixture(c.file));
    ASSERT_TRUE(table.ok()) << c.file;
    EXPECT_EQ(table->header, barcode_record_header()) << c.file;
    ASSERT_EQ(table->rows.size(), 1u) << c.file;
    EXPECT_EQ(table->rows[0], c.row) << c.file;
    auto records = read_barcode_records(*table);
    ASSERT_TRUE(records.ok());
    // The typed record's barcode is the second column of the row.
    EXPECT_EQ((*records)[0].barcode_2d, c.row[1]);
  }
}

TEST(CsvDialect, EveryLineEndReadsAndEmptyLinesAreSkipped) {
  auto table = read_record_file(fixture("mixed_line_ends.csv"));
  ASSERT_TRUE(table.ok());
  EXPECT_EQ(table->header, (Row{"a", "b"}));
  // The quoted last field keeps its CR LF inside the value.
  EXPECT_EQ(table->rows, (std::vector<Row>{{"c", "d"}, {"e", "f"}, {"g", "h\r\ni"}}));
}

TEST(CsvDialect, ARowOfTheWrongWidthIsAnErrorOfThatRow) {
  const std::string text = test::read_file(fixture("short_row.csv"));
  auto rows = record_csv::parse_rows(text);
  // The header and three rows are parsed; only the short row carries an error, and the rows around
  // it still parse.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_FALSE(rows[1].error);
  ASSERT_TRUE(rows[2].error);
  EXPECT_EQ(*rows[2].error,
            "record 2 (line 3): found record with 2 fields, but the header has 3 fields");
  EXPECT_FALSE(rows[3].error);
  // Reading the whole file fails with that row's error, prefixed with CSV error.
  EXPECT_EQ(read_record_file(fixture("short_row.csv")).error().display(),
            "CSV error: " + *rows[2].error);
}

TEST(CsvDialect, QuotingRules) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c :
       {Case{"plain", "plain"}, Case{"a,b", "\"a,b\""}, Case{"q\"", "\"q\"\"\""},
        Case{"cr\r", "\"cr\r\""}, Case{"lf\n", "\"lf\n\""}, Case{" sp ", " sp "}, Case{"", ""}}) {
    // A field is quoted only for a comma, a quote, a CR or an LF; spaces and the empty string are
    // left bare.
    EXPECT_EQ(record_csv::quote_field(c.in), c.out) << c.in;
  }
  // Quotes inside an unquoted field, and after a closing quote, are taken literally.
  auto rows = record_csv::parse_rows("a,b\nx\"y,\"q\"z\n");
  EXPECT_EQ(rows[1].fields, (Row{"x\"y", "qz"}));
  // Invalid UTF-8 without a byte-order mark is an error of its row only.
  rows = record_csv::parse_rows("a\n\xff\nok\n");
  EXPECT_TRUE(rows[1].error);
  EXPECT_FALSE(rows[2].error);
}

TEST(CsvDialect, SpreadsheetTextForm) {
  EXPECT_EQ(record_csv::unwrap_excel_text("=\"007\""), "007");
  // A lone =\" is not a complete wrapper and stays as it is.
  EXPECT_EQ(record_csv::unwrap_excel_text("=\""), "=\"");
  EXPECT_EQ(record_csv::unwrap_excel_text("=\"\""), "");
  EXPECT_EQ(record_csv::unwrap_excel_text("007"), "007");
  // Empty stays empty and a value starting with =\" is kept; any other value is wrapped with its
  // quotes doubled, so a lone quote becomes =\"\"\"\".
  EXPECT_EQ(excel_text_row({"", "A", "007", "=\"x\"", "=\"open", "=", "\""}),
            (Row{"", "=\"A\"", "=\"007\"", "=\"x\"", "=\"open", "=\"=\"", "=\"\"\"\""}));
}

TEST(CsvDialect, AHundredThousandRowsRoundTrip) {
  test::TempDir dir;
  const fs::path file = dir / "big.csv";
  const Row header = {"Batch Number", "Serial"};
  std::vector<Row> rows;
  rows.reserve(100000);
  for (int i = 0; i < 100000; ++i)
    rows.push_back({"B" + std::to_string(i), "S,\"" + std::to_string(i)});
  ASSERT_TRUE(rewrite_record_file(file, header, rows).ok());
  auto table = read_record_file(file);
  ASSERT_TRUE(table.ok());
  ASSERT_EQ(table->rows.size(), rows.size());
  // The last row reads back unchanged after unwrapping.
  EXPECT_EQ(record_csv::unwrap_excel_text(table->rows[99999][1]), "S,\"99999");
}

}  // namespace
}  // namespace bryl
