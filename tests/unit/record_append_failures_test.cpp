// How the two commands that append rows to a day file answer a file that cannot take them: one
// that cannot be opened, and one that opens but refuses the bytes (/dev/full, as a full disk).
#include <gtest/gtest.h>

#include <functional>

#include "platform/os_error_text.h"
#include "services/records/records_location.h"
#include "services/steps/barcode_scan_file.h"
#include "services/steps/operation_0390_records.h"
#include "support/test_support.h"

namespace bryl {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;

// Points the program location and local app data into a temporary folder, so today's record files
// land there.
class RecordAppendFailures : public ::testing::Test {
 protected:
  test::TempDir dir_;
  fs::path program_ = dir_ / "station" / "bryl";
  ScopedEnv appimage_{"APPIMAGE", program_.string()};
  ScopedEnv local_app_{"LOCALAPPDATA", (dir_ / "local").string()};
  ScopedEnv pc_{"COMPUTERNAME", "PC1"};
  void SetUp() override { test::write_file(program_, ""); }
};

TEST_F(RecordAppendFailures, OpenFailureIsAFileErrorAndAFailedWriteAnIoError) {
  struct Command {
    const char* name;
    // Gives the path of today's file, so the test can put a folder or a link there before the
    // append.
    std::function<Result<fs::path>()> day_file;
    std::function<Status()> append;
  };
  const Command commands[] = {
      {"insert_file_from_operation_0390", todays_operation_record_path,
       [] {
         return insert_operation_record_0390({{"Batch Number", "B-1"}}, "db-on");
       }},
      {"insert_barcode_file_from_operation_0500", todays_barcode_record_path,
       [] {
         return append_scan_rows_to_barcode_file({{"B-1", "QR1", "-", "2025-03-07 10:00:00", "OK"}},
                                                 "db-on");
       }},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command.name);
    auto file = command.day_file();
    ASSERT_TRUE(file.ok()) << file.error().display();

    // A folder at the file's path makes opening fail with EISDIR, which is reported as a
    // Message-kind "File Error".
    fs::create_directories(*file);
    auto unopened = command.append();
    ASSERT_FALSE(unopened.ok());
    EXPECT_EQ(unopened.error().kind(), AppError::Kind::Message);
    EXPECT_EQ(unopened.error().display(), "File Error: " + os_error_text(EISDIR));

    fs::remove(*file);
    // /dev/full opens but fails every write with ENOSPC, which comes back as an Io-kind error.
    fs::create_symlink("/dev/full", *file);
    auto unwritten = command.append();
    ASSERT_FALSE(unwritten.ok());
    EXPECT_EQ(unwritten.error().kind(), AppError::Kind::Io);
    EXPECT_EQ(unwritten.error().display(), "IO error: " + os_error_text(ENOSPC));
    // Removes the link, so nothing is left at today's path.
    fs::remove(*file);
  }
}

}  // namespace
}  // namespace bryl
