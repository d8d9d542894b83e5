// The POSIX replace script run by the real shell on real files: the swap, and the old program
// started again when either move fails.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/replace_script.h"
#include "support/test_support.h"

namespace bryl {
namespace {

namespace fs = std::filesystem;

class ReplaceScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(archive_);
    program("bryl", "old");
    program("bryl.new", "new");
    auto text = platform::replace_script_for({});
    ASSERT_TRUE(text.ok());
    test::write_file(script_, text.value());
  }

  // A "program" that says which one it is when it is started.
  void program(const std::string& name, const std::string& which) {
    test::write_file(dir_ / name,
                     "#!/bin/sh\necho " + which + " >> '" + (dir_ / "started").string() + "'\n");
    fs::permissions(dir_ / name, fs::perms::owner_all);
  }

  // Runs the script with its arguments; the program it waits for has long ended.
  int run(const fs::path& archived) {
    auto r = test::run_process({"/bin/sh", script_.string(), (dir_ / "bryl").string(),
                                (dir_ / "bryl.new").string(), archived.string(),
                                (dir_ / "bryl").string(), "999999999"});
    return r.exit_code;
  }

  // What the started program wrote, once a whole line of it is there (bounded wait): the
  // shell creates the file before it writes to it.
  std::string started() {
    const fs::path record = dir_ / "started";
    for (int i = 0; i < 600; ++i) {
      if (fs::exists(record)) {
        auto text = test::read_file(record);
        if (!text.empty() && text.back() == '\n') return text;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return fs::exists(record) ? test::read_file(record) : "";
  }

  test::TempDir dir_;
  fs::path archive_ = dir_ / "Version_0.3.3";
  fs::path script_ = dir_ / "_bryl_apply_update.sh";
};

TEST_F(ReplaceScriptTest, ArchivesInstallsStartsAndRemovesItself) {
  test::write_file(archive_ / "bryl", "an older archive");
  EXPECT_EQ(run(archive_ / "bryl"), 0);
  EXPECT_EQ(started(), "new\n");
  EXPECT_NE(test::read_file(archive_ / "bryl").find("echo old"), std::string::npos);
  EXPECT_NE(test::read_file(dir_ / "bryl").find("echo new"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "bryl.new"));
  EXPECT_FALSE(fs::exists(script_));
  EXPECT_FALSE(fs::exists(dir_ / "update_error.txt"));
}

TEST_F(ReplaceScriptTest, FailedArchiveMoveStartsTheOldProgramAgain) {
  EXPECT_EQ(run(dir_ / "no-such-folder" / "bryl"), 1);
  EXPECT_EQ(started(), "old\n");
  EXPECT_EQ(test::read_file(dir_ / "update_error.txt"), "Failed to archive old exe\n");
  EXPECT_NE(test::read_file(dir_ / "bryl").find("echo old"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir_ / "bryl.new"));
  EXPECT_TRUE(fs::exists(script_));
}

TEST_F(ReplaceScriptTest, FailedInstallMoveRestoresAndStartsTheOldProgram) {
  fs::remove(dir_ / "bryl.new");
  EXPECT_EQ(run(archive_ / "bryl"), 1);
  EXPECT_EQ(started(), "old\n");
  EXPECT_EQ(test::read_file(dir_ / "update_error.txt"), "Failed to install new exe\n");
  EXPECT_NE(test::read_file(dir_ / "bryl").find("echo old"), std::string::npos);
  EXPECT_FALSE(fs::exists(archive_ / "bryl"));
  EXPECT_TRUE(fs::exists(script_));
}

TEST_F(ReplaceScriptTest, PathsWithQuotesAndDollarsStayArguments) {
  const fs::path odd = dir_ / "st'a$(touch pwned)\"tion";
  fs::create_directories(odd / "Version_0.3.3");
  fs::rename(dir_ / "bryl", odd / "bryl");
  fs::rename(dir_ / "bryl.new", odd / "bryl.new");
  auto r = test::run_process({"/bin/sh", script_.string(), (odd / "bryl").string(),
                              (odd / "bryl.new").string(), (odd / "Version_0.3.3/bryl").string(),
                              (odd / "bryl").string(), "999999999"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(started(), "new\n");
  EXPECT_TRUE(fs::exists(odd / "Version_0.3.3/bryl"));
  EXPECT_FALSE(fs::exists(dir_ / "pwned"));
  EXPECT_FALSE(fs::exists("pwned"));
}

}  // namespace
}  // namespace bryl
