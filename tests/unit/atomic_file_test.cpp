#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <set>
#include <thread>

#include "services/files/atomic_file.h"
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

TEST(AtomicFile, FailedProducerKeepsTheOldContentAndLeavesNoTemporaryFile) {
  test::TempDir dir;
  const fs::path target = dir / "db.json";
  test::write_file(target, "old");
  ::chmod(target.c_str(), 0600);
  Status failed = replace_file(target, [](FileSink& sink) -> Status {
    BRYL_TRY_STATUS(sink.write("new half"));
    return AppError::io("No space left on device (os error 28)");
  });
  EXPECT_EQ(failed.error().display(), "IO error: No space left on device (os error 28)");
  EXPECT_EQ(test::read_file(target), "old");
  EXPECT_TRUE(leftovers(dir.path(), target).empty());

  ASSERT_TRUE(replace_file_contents(target, "new").ok());
  EXPECT_EQ(test::read_file(target), "new");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "a replaced file keeps its mode";
  EXPECT_TRUE(leftovers(dir.path(), target).empty());
}

TEST(AtomicFile, ReplacingIntoAFolderThatCannotBeWrittenFailsWithoutTouchingAnything) {
  test::TempDir dir;
  test::write_file(dir / "plain", "x");
  Status s = replace_file_contents(dir / "plain" / "under.json", "{}");
  EXPECT_EQ(s.error().kind(), AppError::Kind::Io);
  EXPECT_EQ(test::read_file(dir / "plain"), "x");
}

TEST(AtomicFile, SpellingsOfOneFileShareOneLock) {
  test::TempDir dir;
  test::write_file(dir / "a" / "f.csv", "");
  EXPECT_EQ(file_lock_key(dir / "a" / "f.csv"),
            file_lock_key(dir / "a" / "." / ".." / "a" / "f.csv"));
  fs::create_directory_symlink(dir / "a", dir / "link");
  EXPECT_EQ(file_lock_key(dir / "a" / "f.csv"), file_lock_key(dir / "link" / "f.csv"));
  EXPECT_NE(file_lock_key(dir / "a" / "f.csv"), file_lock_key(dir / "a" / "g.csv"));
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

}  // namespace
}  // namespace bryl
