// The writes of the record files: a failed rewrite keeps the old content, writers of one file
// take turns, an append cut short takes itself back, and a write goes only under its file's lock.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <optional>
#include <set>
#include <thread>
#include <type_traits>

#include "services/records/internal/record_writes_unlocked.h"
#include "services/records/record_files.h"
#include "support/test_support.h"

namespace bryl {
namespace {

namespace fs = std::filesystem;
using record_csv::Row;

std::vector<fs::path> leftovers(const fs::path& folder, const fs::path& keep) {
  std::vector<fs::path> out;
  for (auto& e : fs::directory_iterator(folder)) {
    if (e.path() != keep) out.push_back(e.path());
  }
  return out;
}

const Row kHeader = {"Batch Number", "Value"};

TEST(RecordRewrite, AFailureAfterHalfTheRowsKeepsTheOldFile) {
  test::TempDir dir;
  const fs::path file = dir / "Record_2025_03_07.csv";
  std::vector<Row> rows;
  for (int i = 0; i < 10; ++i) rows.push_back({"B" + std::to_string(i), "old"});
  ASSERT_TRUE(rewrite_record_file(file, kHeader, rows).ok());
  const std::string before = test::read_file(file);

  for (auto& r : rows) r[1] = "new";
  Status s = rewrite_record_file_unlocked(file, kHeader, rows, [](std::size_t i) -> Status {
    if (i == 5) return AppError::csv("injected failure after half the rows");
    return ok_status();
  });
  EXPECT_EQ(s.error().display(), "CSV error: injected failure after half the rows");
  EXPECT_EQ(test::read_file(file), before);
  EXPECT_TRUE(leftovers(dir.path(), file).empty());
}

TEST(RecordRewrite, FiftyConcurrentAppendersLoseNoRow) {
  test::TempDir dir;
  const fs::path file = dir / "Record_2025_03_07.csv";
  std::vector<std::thread> writers;
  for (int i = 0; i < 50; ++i) {
    writers.emplace_back([&, i] {
      ASSERT_TRUE(append_record_rows(file, kHeader, {{"B" + std::to_string(i), "x"}}).ok());
    });
  }
  for (auto& t : writers) t.join();
  auto table = read_record_file(file);
  ASSERT_TRUE(table.ok()) << table.error().display();
  EXPECT_EQ(table->header, kHeader);
  std::set<std::string> seen;
  for (auto& r : table->rows) seen.insert(r[0]);
  EXPECT_EQ(table->rows.size(), 50u);
  EXPECT_EQ(seen.size(), 50u);
}

// Lowers the file size limit for the scope, so that the kernel stops a write at `bytes` and fails
// the rest with EFBIG: a real short write.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    old_signal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = old_;
    lowered.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_signal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*old_signal_)(int) = SIG_DFL;
};

TEST(RecordRewrite, AppendCutShortLeavesNoHalfRowForTheNextAppend) {
  test::TempDir dir;
  const fs::path file = dir / "Record_2025_03_07.csv";
  ASSERT_TRUE(append_record_rows(file, kHeader, {{"B1", "one"}}).ok());
  {
    // The cut falls inside the quoted cell: left there, it would swallow the next rows.
    FileSizeLimit limit(fs::file_size(file) + 6);
    auto cut = append_record_rows(file, kHeader, {{"B2", "two, cut"}});
    ASSERT_FALSE(cut.ok());
    EXPECT_TRUE(cut.error().display().starts_with("IO error: ")) << cut.error().display();
  }
  ASSERT_TRUE(append_record_rows(file, kHeader, {{"B3", "three"}}).ok());
  EXPECT_EQ(test::read_file(file), "Batch Number,Value\nB1,one\nB3,three\n");
  auto table = read_record_file(file);
  ASSERT_TRUE(table.ok()) << table.error().display();
  EXPECT_EQ(table->rows, (std::vector<Row>{{"B1", "one"}, {"B3", "three"}}));
}

TEST(RecordRewrite, ConcurrentReadModifyRewritesOfOneDayKeepEveryRow) {
  test::TempDir dir;
  const fs::path file = dir / "Record_2025_03_07.csv";
  ASSERT_TRUE(rewrite_record_file(file, kHeader, {}).ok());
  std::vector<std::thread> writers;
  for (int i = 0; i < 50; ++i) {
    writers.emplace_back([&, i] {
      // Half of them append, half rewrite the whole file with one row more.
      if (i % 2) {
        ASSERT_TRUE(append_record_rows(file, kHeader, {{"A" + std::to_string(i), "x"}}).ok());
      } else {
        ASSERT_TRUE(modify_record_file(file, [&](record_csv::Table& t) {
                      t.rows.push_back({"M" + std::to_string(i), "y"});
                      return ok_status();
                    }).ok());
      }
    });
  }
  for (auto& t : writers) t.join();
  auto table = read_record_file(file);
  ASSERT_TRUE(table.ok()) << table.error().display();
  EXPECT_EQ(table->rows.size(), 50u);
  EXPECT_TRUE(leftovers(dir.path(), file).empty());
}

TEST(RecordRewrite, ChangeThatFailsLeavesTheFileAsItWas) {
  test::TempDir dir;
  const fs::path file = dir / "r.csv";
  test::write_file(file, "Batch Number,Value\nB1,v\nB2\n");
  Status bad_row = modify_record_file(file, [](record_csv::Table&) { return ok_status(); });
  EXPECT_EQ(
      bad_row.error().display(),
      "CSV error: record 2 (line 3): found record with 1 fields, but the header has 2 fields");
  EXPECT_EQ(test::read_file(file), "Batch Number,Value\nB1,v\nB2\n");
  EXPECT_EQ(rewrite_record_file(file, kHeader, {{"only one"}}).error().display(),
            "CSV error: found record with 1 fields, but the previous record has 2 fields");
}

// A station of its own, so that the lock file of a shared day file names this PC.
class RecordFileWrite : public ::testing::Test {
 protected:
  test::TempDir dir_;
  fs::path program_ = dir_ / "station" / "bryl";
  test::ScopedEnv appimage_{"APPIMAGE", program_.string()};
  test::ScopedEnv local_app_{"LOCALAPPDATA", (dir_ / "local").string()};
  fs::path shared_day_ = dir_ / "share" / "BRYL_Records" / "2025-03" / "Record_2025_03_07.csv";
  void SetUp() override {
    test::write_file(program_, "");
    fs::create_directories(shared_day_.parent_path());
  }
};

// Outside records/ the one way to a whole-file write is through the lock of the file.
static_assert(!std::is_default_constructible_v<RecordWriteLock>);
static_assert(!std::is_copy_constructible_v<RecordWriteLock>);

TEST_F(RecordFileWrite, AWriteGoesOnlyUnderTheLockOfItsOwnFile) {
  auto held = lock_record_file_for_write(shared_day_);
  ASSERT_TRUE(held.ok()) << held.error().display();
  EXPECT_TRUE(fs::exists(share_lock_path(shared_day_)));
  const fs::path other = shared_day_.parent_path() / "Record_2025_03_08.csv";
  auto refused = write_record_file(*held, other, kHeader, {{"B1", "x"}});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().display(),
            "Record file " + other.string() + " is written without its lock");
  EXPECT_FALSE(fs::exists(other));

  const fs::path spelt = shared_day_.parent_path() / "." / shared_day_.filename();
  ASSERT_TRUE(write_record_file(*held, spelt, kHeader, {{"B1", "x, y"}, {"B2"}}).ok());
  EXPECT_EQ(test::read_file(shared_day_), "Batch Number,Value\nB1,\"x, y\"\nB2\n");
}

TEST_F(RecordFileWrite, AFailedReplaceNamesItsStepToTheCaller) {
  // A month that is a plain file: no temporary file can be made in it.
  const fs::path plain_month = dir_ / "station" / "BRYL_Records" / "2025-04";
  test::write_file(plain_month, "x");
  // A folder in the target's place: the temporary file is written, the rename over it fails.
  const fs::path folder_in_place = shared_day_.parent_path() / "Record_2025_03_09.csv";
  fs::create_directories(folder_in_place / "inside");
  const std::vector<Row> rows(2000, Row{"B", std::string(100, 'v')});
  struct Case {
    const char* what;
    fs::path target;
    rlim_t size_limit;  // 0: none
    ReplaceStep step;
  };
  const Case cases[] = {
      {"no folder to make the temporary file in", plain_month / "Record_2025_04_01.csv", 0,
       ReplaceStep::CreateTemp},
      {"the disk takes only part of the rows", shared_day_, 4096, ReplaceStep::Write},
      {"a folder stands where the file goes", folder_in_place, 0, ReplaceStep::Rename},
  };
  for (const Case& c : cases) {
    auto held = lock_record_file_for_write(c.target);
    ASSERT_TRUE(held.ok()) << c.what << ": " << held.error().display();
    std::optional<FileSizeLimit> limit;
    if (c.size_limit) limit.emplace(c.size_limit);
    std::optional<ReplaceStep> seen;
    Status named = write_record_file(*held, c.target, kHeader, rows, [&](ReplaceFailure failure) {
      seen = failure.step;
      return AppError::message("step failed: " + failure.error.payload());
    });
    ASSERT_FALSE(named.ok()) << c.what;
    EXPECT_EQ(seen, c.step) << c.what;
    EXPECT_EQ(named.error().display().rfind("step failed: ", 0), 0u) << c.what;
    // Without a text of the caller's, the step's own error.
    Status plain = write_record_file(*held, c.target, kHeader, rows);
    ASSERT_FALSE(plain.ok()) << c.what;
    EXPECT_EQ(plain.error().display().rfind("IO error: ", 0), 0u) << plain.error().display();
  }
  EXPECT_FALSE(fs::exists(shared_day_)) << "no half-written day file";
  EXPECT_TRUE(fs::is_directory(folder_in_place / "inside"));
  EXPECT_EQ(test::read_file(plain_month), "x");
}

}  // namespace
}  // namespace bryl
