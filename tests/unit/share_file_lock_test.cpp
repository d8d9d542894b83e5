/*
 * Tests lock_shared_file on one day file: a holder keeps later callers out until its ShareFileLock
 * result is destroyed, a lock file that no one holds is taken over, a waiter whose lock file was
 * removed waits for the newly made one, and a lock file that cannot be created fails at once. Each
 * lock is given up by letting its result go out of scope or by resetting an optional that holds
 * it.
 */
#include "services/records/share_file_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include "platform/process.h"
#include "support/test_support.h"

namespace bryl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Two opens of one lock file exclude each other even inside one process, as two stations do.
class ShareFileLockTest : public ::testing::Test {
 protected:
  test::TempDir dir_;
  // The station name written as the first field of the lock file, checked at the start of the
  // holder line below.
  test::ScopedEnv pc_{"COMPUTERNAME", "LINE-2"};
  fs::path day_ = dir_ / "Record_2025_03_07.csv";
  // Gives up after 200 ms, so each refused attempt ends quickly.
  ShareLockTiming quick_{.poll = 5ms, .give_up_after = 200ms};
};

TEST_F(ShareFileLockTest, AHolderKeepsTheNextOneOutUntilItLetsGo) {
  {
    auto held = lock_shared_file(day_);
    ASSERT_TRUE(held.ok()) << held.error().display();
    const std::string holder = test::read_file(share_lock_path(day_));
    // A prefix test: station name, process id and a space, followed by a stamp that is not
    // checked.
    EXPECT_EQ(holder.rfind("LINE-2 " + std::to_string(platform::current_process_id()) + " ", 0), 0u)
        << holder;
    auto refused = lock_shared_file(day_, quick_);
    ASSERT_FALSE(refused.ok());
    // The message quotes the holder line without its trailing newline.
    EXPECT_EQ(refused.error().display(), "Shared record file " + day_.string() +
                                             " is still locked by " +
                                             holder.substr(0, holder.size() - 1));
  }
  auto next = lock_shared_file(day_, quick_);
  EXPECT_TRUE(next.ok()) << next.error().display();
}

TEST_F(ShareFileLockTest, ALockFileThatNoOneHoldsIsTakenAtOnce) {
  // Left by an older version of the program, or by a station that died: however fresh it looks.
  test::write_file(share_lock_path(day_), "LINE-9 4242 2025-03-07 08:00:00 and some more text\n");
  auto held = lock_shared_file(day_, quick_);
  ASSERT_TRUE(held.ok()) << held.error().display();
  EXPECT_EQ(test::read_file(share_lock_path(day_)).rfind("LINE-2 ", 0), 0u)
      << test::read_file(share_lock_path(day_));
}

TEST_F(ShareFileLockTest, AWaiterOnALockFileThatWasRemovedWaitsForTheNewOne) {
#ifdef _WIN32
  GTEST_SKIP() << "expected: Windows keeps a removed file's name until its last handle closes, so "
                  "no second lock file can be made while the first is held";
#endif
  // Held in an optional so the test can release each lock at a chosen moment with reset.
  std::optional<Result<ShareFileLock>> first(lock_shared_file(day_));
  ASSERT_TRUE(first->ok());
  std::atomic<bool> opened = false;
  std::atomic<bool> waiter_holds = false;
  std::thread waiter([&] {
    ShareLockTiming timing{.poll = 5ms, .give_up_after = 60s};
    // The main thread removes the file only after the waiter has made at least one file call of
    // the lock.
    timing.after_file_call = [&] { opened = true; };
    waiter_holds = lock_shared_file(day_, timing).ok();
  });
  while (!opened) std::this_thread::sleep_for(1ms);
  // Removed by hand, or by an older version of the program that took it for stale.
  fs::remove(share_lock_path(day_));
  std::optional<Result<ShareFileLock>> second(lock_shared_file(day_, quick_));
  ASSERT_TRUE(second->ok()) << second->error().display();
  first.reset();
  // Once the first lock is released, the waiter must keep waiting for the second lock file, which
  // is still held.
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(waiter_holds) << "the waiter took the lock of the removed file";
  second.reset();
  waiter.join();
  EXPECT_TRUE(waiter_holds);
}

TEST_F(ShareFileLockTest, ALockFileThatCannotBeMadeFailsAtOnceAndWritesNothing) {
  // A plain file stands where the folder should be, so no lock file can be made under it.
  test::write_file(dir_ / "plain", "x");
  const fs::path day = dir_ / "plain" / "Record_2025_03_07.csv";
  // A 60 s bound, so a failure that waited out the bound would make the test last a minute.
  auto refused = lock_shared_file(day, {.poll = 5ms, .give_up_after = 60s});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().display().rfind(
                "Cannot create lock file " + share_lock_path(day).string() + ": ", 0),
            0u)
      << refused.error().display();
  EXPECT_EQ(test::read_file(dir_ / "plain"), "x");
}

}  // namespace
}  // namespace bryl
