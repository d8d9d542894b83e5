// Record files against Windows share modes, with the file held by another process.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <optional>
#include <thread>

#include "platform/drives.h"
#include "platform/file_open_probe.h"
#include "platform/program_path.h"
#include "platform/replace_file.h"
#include "support/test_support.h"
#include "windows/file_holder.h"

namespace bryl {
namespace {

namespace fs = std::filesystem;
using test::FileHolder;

// Wine's ntdll exports wine_get_version and the Windows one does not, so finding that export marks
// a run under Wine; with no ntdll handle the answer is false.
bool under_wine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// Before each test, SetUp writes a fresh record file holding B1 two folders below a new temporary
// folder, so every test starts from the same known text.
class HeldRecordFile : public ::testing::Test {
 protected:
  test::TempDir dir_;
  fs::path record_ = dir_ / "BRYL_Records" / "2024-03" / "Record_2024_03_01.csv";
  void SetUp() override { test::write_file(record_, "Batch Number\nB1\n"); }
};

TEST_F(HeldRecordFile, OpenCheckTellsAHolderThatDeniesWriteSharing) {
  EXPECT_TRUE(platform::can_open_for_writing(record_));
  {
    // "read" names a holder that does not share writing, so the probe has to answer false for as
    // long as this other process keeps the file open.
    FileHolder holder(record_, L"read");
    ASSERT_TRUE(holder.held()) << holder.answer();
    EXPECT_FALSE(platform::can_open_for_writing(record_));
  }
  // Let go, the file is free again.
  EXPECT_TRUE(platform::can_open_for_writing(record_));
}

TEST_F(HeldRecordFile, ReplaceGoesThroughWhileTheReaderSharesDelete) {
  if (under_wine()) {
    GTEST_SKIP() << "expected: wine 8 does not rename over a file another process holds, even "
                    "with delete sharing (Windows 10 does, with the POSIX rename)";
  }
  // "read-delete" names a holder that shares deleting, which is what lets a rename over the held
  // file go through.
  FileHolder holder(record_, L"read-delete");
  ASSERT_TRUE(holder.held()) << holder.answer();
  auto failed = platform::replace_file_whole(
      record_, [](FileSink& sink) { return sink.write("Batch Number\nB2\n"); });
  ASSERT_FALSE(failed.has_value()) << failed->error.display();
  EXPECT_EQ(test::read_file(record_), "Batch Number\nB2\n");
}

TEST_F(HeldRecordFile, ReplaceFailsClearlyAndKeepsTheFileWhileTheReaderDeniesDelete) {
  FileHolder holder(record_, L"read");
  ASSERT_TRUE(holder.held()) << holder.answer();
  auto failed = platform::replace_file_whole(
      record_, [](FileSink& sink) { return sink.write("Batch Number\nB3\n"); });
  // The failure has to be reported at the rename step, with the system's error text, while the old
  // content B1 stays in place.
  ASSERT_TRUE(failed.has_value());
  EXPECT_EQ(failed->step, ReplaceStep::Rename);
  EXPECT_NE(failed->error.display().find("os error"), std::string::npos) << failed->error.display();
  EXPECT_EQ(test::read_file(record_), "Batch Number\nB1\n");
  // No temporary file is left beside it.
  std::size_t entries = 0;
  // Counting the folder's entries shows that only the record remains, so a failed rename still
  // removes the replace's temporary file.
  for (const auto& entry : fs::directory_iterator(record_.parent_path())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 1u);
}

// Another station's reader holds a shared day file for a moment only: the save waits for it.
TEST_F(HeldRecordFile, ReplaceGoesThroughOnceAReaderLetsGoAMomentLater) {
  // The holder lives in an optional so that the thread can end the hold with reset 100 ms into the
  // save. A replace that gave up at the first refused rename would fail here.
  std::optional<FileHolder> holder(std::in_place, record_, L"read");
  ASSERT_TRUE(holder->held()) << holder->answer();
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    holder.reset();
  });
  auto failed = platform::replace_file_whole(
      record_, [](FileSink& sink) { return sink.write("Batch Number\nB4\n"); });
  // The join comes before the checks, so the thread has finished with the holder before the test
  // moves on.
  release.join();
  ASSERT_FALSE(failed.has_value()) << failed->error.display();
  EXPECT_EQ(test::read_file(record_), "Batch Number\nB4\n");
}

// A mapped drive letter counts as remote, and a UNC path counts as a network mount with no drive
// letter at all, while C and its folders count as local.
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
