/*
 * Checks replace_file and replace_file_contents. A producer that fails after writing part of its
 * output leaves the old content and no extra entry in the folder. A successful replace keeps the
 * file's permission bits, and a target whose parent is a plain file fails with an Io error.
 * file_lock_key gives one key for different spellings of one path, including a path through a
 * directory symlink.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "services/files/atomic_file.h"
#include "support/test_support.h"

namespace bryl {
namespace {

namespace fs = std::filesystem;

// Lists every entry of folder except keep, so an empty result means nothing, such as a temporary
// file, was left beside the target.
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
  // The producer writes part of its output and then fails; replace_file must return that error
  // unchanged and drop what was written, so the target still reads old.
  Status failed = replace_file(target, [](FileSink& sink) -> Status {
    BRYL_TRY_STATUS(sink.write("new half"));
    return AppError::io("No space left on device (os error 28)");
  });
  EXPECT_EQ(failed.error().display(), "IO error: No space left on device (os error 28)");
  EXPECT_EQ(test::read_file(target), "old");
  EXPECT_TRUE(leftovers(dir.path(), target).empty());

  // The mode was set to 0600 before the failed attempt, so the stat below can show that a
  // successful replacement carries those bits over.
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
  // The parent of the target is a regular file, so nothing can be created there and the existing
  // file must stay untouched.
  Status s = replace_file_contents(dir / "plain" / "under.json", "{}");
  EXPECT_EQ(s.error().kind(), AppError::Kind::Io);
  EXPECT_EQ(test::read_file(dir / "plain"), "x");
}

TEST(AtomicFile, SpellingsOfOneFileShareOneLock) {
  test::TempDir dir;
  test::write_file(dir / "a" / "f.csv", "");
  // The dot and dot-dot segments lead back to the same file, so both spellings must share one
  // lock.
  EXPECT_EQ(file_lock_key(dir / "a" / "f.csv"),
            file_lock_key(dir / "a" / "." / ".." / "a" / "f.csv"));
  fs::create_directory_symlink(dir / "a", dir / "link");
  EXPECT_EQ(file_lock_key(dir / "a" / "f.csv"), file_lock_key(dir / "link" / "f.csv"));
  EXPECT_NE(file_lock_key(dir / "a" / "f.csv"), file_lock_key(dir / "a" / "g.csv"));
}

}  // namespace
}  // namespace bryl
