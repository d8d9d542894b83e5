/*
 * Checks that writing a record file under the share's BRYL_Records folder needs the
 * between-stations lock as well as the local one, while a file in this PC's own records folder
 * takes only the lock of this process. The fixture points APPIMAGE at a program file inside a
 * temporary station folder and LOCALAPPDATA at a temporary local folder, so every path the code
 * resolves stays inside the test folder. SetUp creates the program file. quick_ keeps refusals
 * short: it polls every 10 ms and gives up after 200 ms.
 */
#include <gtest/gtest.h>

#include "services/records/record_write_lock.h"
#include "support/test_support.h"

namespace bryl {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;

class RecordWriteLockTest : public ::testing::Test {
 protected:
  test::TempDir dir_;
  fs::path program_ = dir_ / "station" / "bryl";
  ScopedEnv appimage_{"APPIMAGE", program_.string()};
  ScopedEnv local_app_{"LOCALAPPDATA", (dir_ / "local").string()};
  void SetUp() override { test::write_file(program_, ""); }
  const ShareLockTiming quick_{.poll = std::chrono::milliseconds(10),
                               .give_up_after = std::chrono::milliseconds(200)};
};

TEST_F(RecordWriteLockTest, ASharedDayFileWaitsForAnotherStationsLock) {
  const fs::path shared = dir_ / "share" / "BRYL_Records" / "2025-03" / "Record_2025_03_07.csv";
  test::write_file(shared, "Batch Number,Flag\n");
  {
    auto other = lock_shared_file(shared);
    ASSERT_TRUE(other.ok());
    // The lock file beside the shared file holds the holder's text. The expected refusal quotes
    // that text without its final character.
    const std::string holder = test::read_file(share_lock_path(shared));
    // other still holds the share lock here, so this write lock waits out the 200 ms bound and is
    // refused.
    auto refused = lock_record_file_for_write(shared, quick_);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().display(), "Shared record file " + shared.string() +
                                             " is still locked by " +
                                             holder.substr(0, holder.size() - 1));
  }
  {
    // other's scope has ended and released its lock, so the write lock now succeeds. While it is
    // held, a plain share lock cannot be taken.
    auto held = lock_record_file_for_write(shared, quick_);
    ASSERT_TRUE(held.ok());
    EXPECT_FALSE(lock_shared_file(shared, quick_).ok());
  }

  // This PC's own files take only the lock of this process.
  const fs::path local =
      dir_ / "station" / "BRYL_Barcode_Records" / "2025-03" / "Record_2025_03_07.csv";
  test::write_file(local, "");
  auto held = lock_record_file_for_write(local, quick_);
  ASSERT_TRUE(held.ok());
  // A local record file gets no lock file beside it.
  EXPECT_FALSE(fs::exists(share_lock_path(local)));
}

}  // namespace
}  // namespace bryl
