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
  const ShareLockTiming quick_{std::chrono::milliseconds(10), std::chrono::seconds(60),
                               std::chrono::milliseconds(200)};
};

TEST_F(RecordWriteLockTest, ASharedDayFileWaitsForAnotherStationsLockFile) {
  const fs::path shared = dir_ / "share" / "BRYL_Records" / "2025-03" / "Record_2025_03_07.csv";
  test::write_file(shared, "Batch Number,Flag\n");
  test::write_file(share_lock_path(shared), "ST-9 1234 2025-03-07 08:00:00\n");
  auto refused = lock_record_file_for_write(shared, quick_);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().display(), "Shared record file " + shared.string() +
                                           " is still locked by ST-9 1234 2025-03-07 08:00:00");

  fs::remove(share_lock_path(shared));
  {
    auto held = lock_record_file_for_write(shared, quick_);
    ASSERT_TRUE(held.ok());
    EXPECT_TRUE(fs::exists(share_lock_path(shared)));
  }
  EXPECT_FALSE(fs::exists(share_lock_path(shared)));

  // This PC's own files take only the lock of this process.
  const fs::path local =
      dir_ / "station" / "BRYL_Barcode_Records" / "2025-03" / "Record_2025_03_07.csv";
  test::write_file(local, "");
  auto held = lock_record_file_for_write(local, quick_);
  ASSERT_TRUE(held.ok());
  EXPECT_FALSE(fs::exists(share_lock_path(local)));
}

}  // namespace
}  // namespace bryl
