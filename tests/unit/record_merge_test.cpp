/*
 * Tests merging one record CSV into another through merge_later_operation_columns, the USB import
 * built on it (import_operation_record_file) and the dispatcher command that wraps that import.
 * Each test writes CSV text into a temporary folder, runs the call, and reads the target back,
 * either trimmed through rows_of or as raw bytes. Cells the merge writes come back in the ="value"
 * form, while cells it leaves alone keep their text, so the expected rows show which cells were
 * touched. The import tests use ScopedEnv to point APPIMAGE, LOCALAPPDATA and COMPUTERNAME into
 * the temporary folder, so the local day file lands under station/BRYL_Records.
 */
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "commands/records.h"
#include "lib/json_record.h"
#include "services/records/record_files.h"
#include "services/records/record_import.h"
#include "services/records/record_merge.h"
#include "support/test_support.h"

namespace bryl {
namespace {

namespace fs = std::filesystem;
using record_csv::Row;
using test::ScopedEnv;

// Shared five-column header. Batch Number is the merge key, and Created_At and Part Name are not
// later-operation columns. Oven Time Out Record and Flag are the columns a plain merge copies.
const char* const kHeader = "Batch Number,Created_At,Part Name,Oven Time Out Record,Flag\n";

// Reads with trimming and fails the current test on a read error. It still returns an empty
// vector, so the caller's row comparison reports the problem instead of dereferencing a failed
// result.
std::vector<Row> rows_of(const fs::path& path) {
  auto table = read_record_file(path, {.trim = true});
  EXPECT_TRUE(table.ok()) << table.error().display();
  return table.ok() ? table->rows : std::vector<Row>{};
}

TEST(RecordMerge, BatchNumberColumnAndLaterColumns) {
  // The first exact match wins, giving index 1 rather than 2. The lookup is case-sensitive, so
  // "batch number" is not found.
  EXPECT_EQ(*batch_number_column({"A", "Batch Number", "Batch Number"}), 1u);
  EXPECT_EQ(batch_number_column({"batch number"}).error().display(),
            "Column 'Batch Number' not found");
  EXPECT_TRUE(is_later_operation_column("MBB Packing Time Record by Serial"));
  EXPECT_TRUE(is_later_operation_column("Flag"));
  EXPECT_FALSE(is_later_operation_column("Part Name"));
  EXPECT_FALSE(is_later_operation_column("Created_At"));
}

// One merge scenario. written is the boolean the merge returns, and rows are the target's rows
// read back with trimming.
struct MergeCase {
  const char* what;
  const char* source;
  std::optional<std::string> target;  // none: no target file
  bool copy_all;
  bool written;
  std::vector<Row> rows;  // the target's rows afterwards
};

TEST(RecordMerge, Rules) {
  const std::string h = kHeader;
  // In the first two cases only copy_all differs, so Part Name becomes ="Q" only when copy_all is
  // set, and Created_At stays c1 either way. In the duplicate-source case, B2 is appended from its
  // first row (c2 and P as written) and then updated from the second row, taking 11:00 and db-on
  // in wrapped form. An appended row is placed by column name: missing columns stay empty, and a
  // source column the target lacks is dropped.
  const MergeCase cases[] = {
      {"later-operation columns only",
       "Batch Number,Created_At,Part Name,Oven Time Out Record,Flag\nB1,c9,Q,10:00,db-on\n",
       h + "\"=\"\"B1\"\"\",c1,P,,db-off\n",
       false,
       true,
       {{"=\"B1\"", "c1", "P", "=\"10:00\"", "=\"db-on\""}}},
      {"every shared column but Created_At and Batch Number",
       "Batch Number,Created_At,Part Name,Oven Time Out Record,Flag\nB1,c9,Q,10:00,db-on\n",
       h + "\"=\"\"B1\"\"\",c1,P,,db-off\n",
       true,
       true,
       {{"=\"B1\"", "c1", "=\"Q\"", "=\"10:00\"", "=\"db-on\""}}},
      {"an empty source cell never clears",
       "Batch Number,Created_At,Part Name,Oven Time Out Record,Flag\nB1,,,,\n",
       h + "B1,c1,P,09:00,db-on\n",
       true,
       false,
       {{"B1", "c1", "P", "09:00", "db-on"}}},
      {"equal after unwrapping",
       "Batch Number,Created_At,Part Name,Oven Time Out Record,Flag\nB1,c1,P,09:00,db-on\n",
       h + "B1,c1,P,\"=\"\"09:00\"\"\",db-on\n",
       true,
       false,
       {{"B1", "c1", "P", "=\"09:00\"", "db-on"}}},
      {"duplicates in the source: appended, then updated",
       "Batch Number,Created_At,Part Name,Oven Time Out Record,Flag\nB2,c2,P,,db-off\n"
       "B2,c3,R,11:00,db-on\n",
       h + "B1,c1,P,,db-on\n",
       false,
       true,
       {{"B1", "c1", "P", "", "db-on"}, {"B2", "c2", "P", "=\"11:00\"", "=\"db-on\""}}},
      {"duplicates in the target: only the first is updated",
       "Batch Number,Created_At,Part Name,Oven Time Out Record,Flag\nB1,c1,P,10:00,db-on\n",
       h + "B1,c1,P,,db-off\nB1,c1,P,,db-off\n",
       false,
       true,
       {{"B1", "c1", "P", "=\"10:00\"", "=\"db-on\""}, {"B1", "c1", "P", "", "db-off"}}},
      {"appended by column name, unchanged cells, extra column dropped",
       "Flag,Extra,Part Name,Batch Number\n\"=\"\"db-off\"\"\",X,\"=\"\"007\"\"\",B3\n",
       h + "B1,c1,P,,db-on\n",
       false,
       true,
       {{"B1", "c1", "P", "", "db-on"}, {"B3", "", "=\"007\"", "", "=\"db-off\""}}},
      {"an empty batch is skipped",
       "Batch Number,Created_At,Part Name,Oven Time Out Record,Flag\n,c1,P,10:00,db-on\n",
       h + "B1,c1,P,,db-on\n",
       false,
       false,
       {{"B1", "c1", "P", "", "db-on"}}},
      {"no target: a copy in the writer's form",
       "Batch Number,Created_At,Part Name,Oven Time Out Record,Flag\n B1 ,c1,P,,db-on\n",
       std::nullopt,
       false,
       true,
       {{"B1", "c1", "P", "", "db-on"}}},
      {"a header-only source touches nothing", kHeader, std::nullopt, false, false, {}},
  };
  // Each case gets a fresh folder. The target sits in a "month" subfolder that exists only when a
  // case writes it, so the no-target case shows that the merge creates it.
  for (const auto& c : cases) {
    test::TempDir dir;
    const fs::path source = dir / "source.csv";
    const fs::path target = dir / "month" / "target.csv";
    test::write_file(source, c.source);
    if (c.target) test::write_file(target, *c.target);
    const std::string before = c.target ? *c.target : std::string();
    auto merged = merge_later_operation_columns(source, target, c.copy_all);
    // A failing case stops here, because the remaining checks would dereference a failed result.
    ASSERT_TRUE(merged.ok()) << c.what << ": " << merged.error().display();
    EXPECT_EQ(*merged, c.written) << c.what;
    // With no target and nothing to write, the merge must not even create an empty target file.
    if (!c.target && !c.written) {
      EXPECT_FALSE(fs::exists(target)) << c.what;
      continue;
    }
    EXPECT_EQ(rows_of(target), c.rows) << c.what;
    // A merge that reports false must leave the target byte for byte as it was, not merely with
    // equal rows.
    if (!c.written) {
      EXPECT_EQ(test::read_file(target), before) << c.what;
    }
  }
}

// A missing source, or one without a Batch Number column, returns false rather than an error. A
// short row, a target without Batch Number and an unwritable target folder are errors, and none of
// them changes an existing file.
TEST(RecordMerge, BadFilesLeaveTheTargetAsItWas) {
  test::TempDir dir;
  const fs::path source = dir / "source.csv";
  const fs::path target = dir / "target.csv";
  const std::string target_text = std::string(kHeader) + "B1,c1,P,,db-off\n";
  test::write_file(target, target_text);

  // Dereferencing requires ok(), so a missing source is not an error, just nothing merged.
  EXPECT_FALSE(*merge_later_operation_columns(dir / "missing.csv", target, true));

  test::write_file(source, "Lot,Flag\nB1,db-on\n");
  // This source has no Batch Number column, which again gives false rather than an error.
  EXPECT_FALSE(*merge_later_operation_columns(source, target, true));

  // Four cells under a five-column header make the source unreadable as CSV.
  test::write_file(source, std::string(kHeader) + "B1,c1,P,10:00\n");
  auto short_row = merge_later_operation_columns(source, target, false);
  ASSERT_FALSE(short_row.ok());
  EXPECT_EQ(short_row.error().display().rfind("CSV error: ", 0), 0u);

  test::write_file(source, std::string(kHeader) + "B1,c1,P,10:00,db-on\n");
  test::write_file(dir / "lot.csv", "Lot,Flag\nB1,db-off\n");
  // Here the target lacks Batch Number, which is an error, and the next two checks show that
  // neither target file was touched.
  EXPECT_EQ(merge_later_operation_columns(source, dir / "lot.csv", false).error().display(),
            "Column 'Batch Number' not found");
  EXPECT_EQ(test::read_file(dir / "lot.csv"), "Lot,Flag\nB1,db-off\n");
  EXPECT_EQ(test::read_file(target), target_text);

  // A regular file named "file" stands where the target's folder would be, so creating that folder
  // fails with an IO error.
  test::write_file(dir / "file", "x");
  EXPECT_EQ(merge_later_operation_columns(source, dir / "file" / "t.csv", false)
                .error()
                .display()
                .rfind("IO error: ", 0),
            0u);
}

TEST(RecordMerge, RewriteReplacesTheFileInOneStep) {
  test::TempDir dir;
  const fs::path source = dir / "source.csv";
  const fs::path target = dir / "target.csv";
  const std::string old_text = std::string(kHeader) + "B1,c1,P,,db-off\n";
  test::write_file(target, old_text);
  test::write_file(source, std::string(kHeader) + "B1,c1,P,10:00,db-on\n");
  // A rewrite in place would change what the second name sees too.
  fs::create_hard_link(target, dir / "old.csv");
  // After the merge, old.csv still holds the old bytes while target.csv holds the merged row. So
  // the merge put a new file under the target's name instead of rewriting the linked one.
  ASSERT_TRUE(*merge_later_operation_columns(source, target, false));
  EXPECT_EQ(test::read_file(dir / "old.csv"), old_text);
  EXPECT_EQ(rows_of(target), (std::vector<Row>{{"B1", "c1", "P", "=\"10:00\"", "=\"db-on\""}}));
}

// Two threads each merge 60 distinct batches into one target. If two merges read the same old
// target and both wrote back, one batch would vanish, so the count must be 1 starting row plus 2 ×
// 60 = 121.
TEST(RecordMerge, MergesIntoOneFileTakeTurns) {
  test::TempDir dir;
  const fs::path target = dir / "target.csv";
  test::write_file(target, std::string(kHeader) + "B0,c,P,,db-on\n");
  constexpr int kPerThread = 60;
  auto merge_batches = [&](const std::string& prefix) {
    for (int i = 0; i < kPerThread; ++i) {
      const fs::path source = dir / (prefix + std::to_string(i) + ".csv");
      test::write_file(source, std::string(kHeader) + prefix + std::to_string(i) + ",c,P,,db-on\n");
      auto merged = merge_later_operation_columns(source, target, false);
      EXPECT_TRUE(merged.ok() && *merged);
    }
  };
  std::thread a(merge_batches, "X");
  std::thread b(merge_batches, "Y");
  a.join();
  b.join();
  EXPECT_EQ(rows_of(target).size(), 1u + 2 * kPerThread);
}

// Fixture for import_operation_record_file. The program path is station/bryl inside the temporary
// folder, and a source named for 2025-03-07 maps to local_day_ in the 2025-03 month folder under
// the plain name.
class RecordImport : public ::testing::Test {
 protected:
  test::TempDir dir_;
  fs::path program_ = dir_ / "station" / "bryl";
  fs::path usb_ = dir_ / "usb";
  fs::path local_day_ = dir_ / "station" / "BRYL_Records" / "2025-03" / "Record_2025_03_07.csv";
  ScopedEnv appimage_{"APPIMAGE", program_.string()};
  ScopedEnv local_app_{"LOCALAPPDATA", (dir_ / "local").string()};
  ScopedEnv pc_{"COMPUTERNAME", "PC1"};
  void SetUp() override {
    // The program path must exist as a file, and an empty one is enough.
    test::write_file(program_, "");
    fs::create_directories(usb_);
  }
  fs::path usb_file(const std::string& name, const std::string& bytes) {
    test::write_file(usb_ / name, bytes);
    return usb_ / name;
  }
  // The answer the import gives whenever the local day file already exists, whether or not any
  // cell changed.
  std::string merged_answer() const {
    return "Merged later-operation columns into " + local_day_.string();
  }
};

// The __LINE-2 suffix is dropped from the local name, and the bytes arrive unchanged, CRLF ending
// included. The source stays where it was, and blanks around the path argument are ignored.
TEST_F(RecordImport, CopiesANewDayWholeUnderThePlainName) {
  const std::string bytes = std::string(kHeader) + "B1,c1,P,,db-off\r\n";
  auto source = usb_file("Record_2025_03_07__LINE-2.csv", bytes);
  EXPECT_EQ(*import_operation_record_file("  " + source.string() + " \n"),
            "Copied to " + local_day_.string());
  EXPECT_EQ(test::read_file(local_day_), bytes);
  EXPECT_EQ(test::read_file(source), bytes);

  // A header-only file is copied too when the day is new.
  auto header_only = usb_file("Record_2025_03_08.csv", kHeader);
  // 2025-03-08 shares the 2025-03 month folder with the 7th.
  const fs::path day8 = local_day_.parent_path() / "Record_2025_03_08.csv";
  EXPECT_EQ(*import_operation_record_file(header_only.string()), "Copied to " + day8.string());
  EXPECT_EQ(test::read_file(day8), kHeader);
}

// With a local day present, only later-operation columns move. B1 gets 10:00 and db-on but keeps
// c1 and P, and B2 is appended as written. No copy is left under the source's own name.
TEST_F(RecordImport, MergesLaterStepsIntoTheLocalDay) {
  test::write_file(local_day_, std::string(kHeader) + "B1,c1,P,,db-off\n");
  auto source = usb_file("Record_2025_03_07__LINE-2.csv",
                         std::string(kHeader) + "B1,c9,Q,10:00,db-on\nB2,c2,R,,db-off\n");
  EXPECT_EQ(*import_operation_record_file(source.string()), merged_answer());
  EXPECT_EQ(rows_of(local_day_), (std::vector<Row>{{"B1", "c1", "P", "=\"10:00\"", "=\"db-on\""},
                                                   {"B2", "c2", "R", "", "db-off"}}));
  EXPECT_FALSE(fs::exists(local_day_.parent_path() / "Record_2025_03_07__LINE-2.csv"));

  // The same file again changes nothing, byte for byte.
  const std::string after = test::read_file(local_day_);
  // The second run reports a merge again. Because the wrapped local cells now equal the source's
  // cells, the file is not rewritten.
  EXPECT_EQ(*import_operation_record_file(source.string()), merged_answer());
  EXPECT_EQ(test::read_file(local_day_), after);
}

// The UTF-8 byte order mark must not become part of the first header name, or Batch Number would
// not be found.
TEST_F(RecordImport, DecodesByteOrderMarks) {
  test::write_file(local_day_, std::string(kHeader) + "B1,c1,P,,db-off\n");
  const std::string text = std::string(kHeader) + "B1,c1,P,10:00,db-on\n";
  auto bom = usb_file("Record_2025_03_07.csv", "\xEF\xBB\xBF" + text);
  EXPECT_EQ(*import_operation_record_file(bom.string()), merged_answer());
  EXPECT_EQ(rows_of(local_day_)[0][3], "=\"10:00\"");

  // Builds UTF-16 little-endian text: the FF FE mark, then each ASCII byte followed by a zero
  // byte.
  std::string utf16 = "\xFF\xFE";
  const std::string later = std::string(kHeader) + "B1,c1,P,10:00,db-on\nB2,c2,\xE0\xB8\x81,,x\n";
  // Every character of `later` is ASCII except one Thai letter (U+0E01).
  for (std::size_t i = 0; i < later.size(); ++i) {
    // U+0E01 becomes the two bytes 01 0E in little-endian order. Adding 2 to i, plus the loop's
    // ++i, skips its three UTF-8 bytes.
    if (later.compare(i, 3, "\xE0\xB8\x81") == 0) {
      utf16 += std::string("\x01\x0E", 2);
      i += 2;
    } else {
      utf16 += later[i];
      utf16 += '\0';
    }
  }
  auto wide = usb_file("Record_2025_03_07__B.csv", utf16);
  EXPECT_EQ(*import_operation_record_file(wide.string()), merged_answer());
  // The letter comes back as its UTF-8 bytes, so the file was decoded rather than copied.
  EXPECT_EQ(rows_of(local_day_).back(), (Row{"B2", "c2", "\xE0\xB8\x81", "", "x"}));
}

// Each bad input returns an error whose text starts with answer. Afterwards the local day file
// keeps its bytes, and no other file appears beside it.
TEST_F(RecordImport, BadInputChangesNothing) {
  const std::string local_text = std::string(kHeader) + "B1,c1,P,,db-off\n";
  test::write_file(local_day_, local_text);
  struct Case {
    std::string source;
    std::string answer;  // the error text, or the prefix of one ending in ": "
  };
  const Case cases[] = {
      {(usb_ / "Record_2025_03_07_missing.csv").string(), "Selected file does not exist"},
      {"   ", "Selected file does not exist"},
      {usb_.string() + "/", "Invalid file name"},
      {usb_file("Data.csv", local_text).string(), "Filename format must be Record_YYYY_MM_DD.csv"},
      {usb_file("Record_2025_03_07.csv", std::string(kHeader) + "B1,c1,P,10:00\n").string(),
       "CSV error: "},
  };
  for (const auto& c : cases) {
    auto imported = import_operation_record_file(c.source);
    ASSERT_FALSE(imported.ok()) << c.source;
    EXPECT_EQ(imported.error().display().substr(0, c.answer.size()), c.answer) << c.source;
  }
  // Neither a source without "Batch Number" nor one without rows is an error.
  EXPECT_EQ(*import_operation_record_file(
                usb_file("Record_2025_03_07.csv", "Lot,Flag\nB1,db-on\n").string()),
            merged_answer());
  EXPECT_EQ(*import_operation_record_file(usb_file("Record_2025_03_07.csv", kHeader).string()),
            merged_answer());
  EXPECT_EQ(test::read_file(local_day_), local_text);
  // Counting the month folder's entries catches any extra file left next to the day file.
  EXPECT_EQ(std::distance(fs::directory_iterator(local_day_.parent_path()), {}), 1)
      << "only the day file";
}

// A local day file without Batch Number is refused as an error, unlike a source without it, and it
// stays as it was.
TEST_F(RecordImport, LocalFileWithoutBatchNumberIsRefused) {
  test::write_file(local_day_, "Lot,Flag\nB1,db-off\n");
  auto source = usb_file("Record_2025_03_07.csv", std::string(kHeader) + "B1,c,P,1,db-on\n");
  EXPECT_EQ(import_operation_record_file(source.string()).error().display(),
            "Column 'Batch Number' not found");
  EXPECT_EQ(test::read_file(local_day_), "Lot,Flag\nB1,db-off\n");
}

// Runs the command through the dispatcher with the station folder and LOCALAPPDATA. Each call
// prints one compact JSON line: {"ok": answer} on success or {"err": text} on failure. The first
// call copies because no local day exists, and the second merges into that copy.
TEST(RecordImportCommand, AnswersThroughTheDispatcher) {
  test::TempDir dir;
  const fs::path source = dir / "usb" / "Record_2025_03_07.csv";
  test::write_file(source, std::string(kHeader) + "B1,c1,P,,db-off\n");
  const fs::path station = dir / "station";
  const std::string local =
      (station / "BRYL_Records" / "2025-03" / "Record_2025_03_07.csv").string();
  const std::map<std::string, std::string> env = {{"LOCALAPPDATA", (dir / "local").string()}};
  auto args = [](const fs::path& p) {
    return dump_compact(nlohmann::ordered_json{{"source", p.string()}});
  };

  auto copied = test::run_invoke(station, "import_operation_record_file", args(source), env);
  EXPECT_EQ(copied.lines, std::vector<std::string>{
                              dump_compact(nlohmann::ordered_json{{"ok", "Copied to " + local}})});
  auto merged = test::run_invoke(station, "import_operation_record_file", args(source), env);
  EXPECT_EQ(merged.lines, std::vector<std::string>{dump_compact(nlohmann::ordered_json{
                              {"ok", "Merged later-operation columns into " + local}})});
  auto missing =
      test::run_invoke(station, "import_operation_record_file", args(dir / "none.csv"), env);
  EXPECT_EQ(missing.lines, std::vector<std::string>{R"({"err":"Selected file does not exist"})"});
}

}  // namespace
}  // namespace bryl
