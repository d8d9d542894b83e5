// The record-file services against Windows share modes, with the file held by another process.
#include <gtest/gtest.h>

#include "platform/drives.h"
#include "platform/file_open_probe.h"
#include "platform/program_path.h"
#include "platform/replace_file.h"
#include "services/files/atomic_file.h"
#include "services/steps/record_open_checks.h"
#include "support/test_support.h"
#include "windows/file_holder.h"

namespace bryl {
namespace {

namespace fs = std::filesystem;
using test::FileHolder;
using test::ScopedEnv;

class HeldRecordFile : public ::testing::Test {
 protected:
  test::TempDir dir_;
  fs::path program_ = dir_ / "station" / "bryl";
  fs::path record_ = dir_ / "station" / "BRYL_Records" / "2024-03" / "Record_2024_03_01.csv";
  ScopedEnv appimage_{"APPIMAGE", program_.string()};
  ScopedEnv local_app_{"LOCALAPPDATA", (dir_ / "local").string()};
  void SetUp() override {
    test::write_file(program_, "");
    test::write_file(record_, "Batch Number\nB1\n");
  }
};

TEST_F(HeldRecordFile, OpenCheckTellsAHolderThatDeniesWriteSharing) {
  EXPECT_EQ(*operation_file_is_open("Record_2024_03_01.csv"), false);
  {
    FileHolder holder(record_, L"read");
    ASSERT_TRUE(holder.held()) << holder.answer();
    EXPECT_FALSE(platform::can_open_for_writing(record_));
    EXPECT_EQ(*operation_file_is_open("Record_2024_03_01.csv"), true);
  }
  // Let go, the file is free again.
  EXPECT_EQ(*operation_file_is_open("Record_2024_03_01.csv"), false);
}

TEST_F(HeldRecordFile, ReplaceGoesThroughWhileTheReaderSharesDelete) {
  FileHolder holder(record_, L"read-delete");
  ASSERT_TRUE(holder.held()) << holder.answer();
  ASSERT_TRUE(replace_file_contents(record_, "Batch Number\nB2\n").ok());
  EXPECT_EQ(test::read_file(record_), "Batch Number\nB2\n");
}

TEST_F(HeldRecordFile, ReplaceFailsClearlyAndKeepsTheFileWhileTheReaderDeniesDelete) {
  FileHolder holder(record_, L"read");
  ASSERT_TRUE(holder.held()) << holder.answer();
  auto failed = platform::replace_file_whole(
      record_, [](FileSink& sink) { return sink.write("Batch Number\nB3\n"); });
  ASSERT_TRUE(failed.has_value());
  EXPECT_EQ(failed->step, ReplaceStep::Rename);
  EXPECT_NE(failed->error.display().find("os error"), std::string::npos) << failed->error.display();
  EXPECT_EQ(test::read_file(record_), "Batch Number\nB1\n");
  // No temporary file is left beside it.
  std::size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(record_.parent_path())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 1u);
  EXPECT_FALSE(replace_file_contents(record_, "x").ok());
}

TEST(WindowsDrives, TheMappedRemoteDriveIsANetworkDrive) {
  const auto letter = platform::env_bytes("BRYL_WINE_REMOTE_DRIVE");
  if (!letter || letter->size() != 1) {
    GTEST_SKIP() << "expected: no drive is mapped as remote here (the windows suite maps one)";
  }
  const char remote = (*letter)[0];
  EXPECT_TRUE(platform::drive_is_remote(remote));
  EXPECT_TRUE(platform::is_network_mount(std::string(1, remote) + ":\\BRYL_Records"));
  EXPECT_FALSE(platform::drive_is_remote('C'));
  EXPECT_FALSE(platform::is_network_mount("C:\\Users"));
  EXPECT_TRUE(platform::is_network_mount("\\\\server\\share\\BRYL_Records"));
}

}  // namespace
}  // namespace bryl
