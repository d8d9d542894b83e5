// The lock between stations against other processes of this PC, as Windows gives it.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/file_lock.h"
#include "platform/files.h"
#include "support/test_support.h"
#include "windows/file_holder.h"

namespace bryl {
namespace {

namespace fs = std::filesystem;
using test::FileHolder;

TEST(WindowsFileLock, AnotherProcessHoldsTheLockUntilItIsKilled) {
  test::TempDir dir;
  const fs::path lock = dir / "Record_2024_03_01.csv.lock";
  FileHolder holder(lock, L"lock");
  ASSERT_TRUE(holder.held()) << holder.answer();
  {
    FileHolder second(lock, L"lock");
    EXPECT_EQ(second.answer(), "busy");
  }
  platform::LockedFile mine;
  ASSERT_EQ(platform::open_lock_file(lock, mine), 0);
  bool taken = true;
  ASSERT_EQ(mine.try_lock(taken), 0);
  EXPECT_FALSE(taken);
  // Waiters name the holder from its text, which the lock must not make unreadable.
  std::string text;
  bool opened = false;
  EXPECT_EQ(platform::read_whole_file(lock, text, opened), 0);
  EXPECT_EQ(text, "ST-9 77 2024-03-01 08:00:00\n");

  holder.kill();
  // The system drops a dead holder's lock, though not always at once.
  for (int attempt = 0; attempt < 2000 && !taken; ++attempt) {
    ASSERT_EQ(mine.try_lock(taken), 0);
    if (!taken) Sleep(10);
  }
  EXPECT_TRUE(taken);
  FileHolder after(lock, L"lock");
  EXPECT_EQ(after.answer(), "busy");
}

}  // namespace
}  // namespace bryl
