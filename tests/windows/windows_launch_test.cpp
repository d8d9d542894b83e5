// Programs the station starts and does not wait for: the label program with its print switches,
// and the update's replace script through cmd.exe, outliving the program that started it.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "platform/launcher.h"
#include "platform/replace_script.h"
#include "support/test_support.h"
#include "windows/file_holder.h"

namespace bryl {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The file a started program writes, once it holds at least `lines` lines (bounded wait).
std::vector<std::string> wait_for_record(const fs::path& record, std::size_t lines) {
  for (int i = 0; i < 600; ++i) {
    if (fs::exists(record)) {
      auto got = lines_of(test::read_file(record));
      if (got.size() >= lines) return got;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return {};
}

TEST(LabelProgramStart, TheProgramGetsThePrintRoutesCommandLines) {
  test::TempDir dir;
  const fs::path exe = dir / "Program Files" / "Seagull" / "bartend.exe";
  fs::create_directories(exe.parent_path());
  fs::copy_file(BRYL_RECORD_COMMAND_LINE_PATH, exe);
  const std::string q = "\"" + exe.string() + "\"";
  struct Case {
    std::vector<platform::LaunchArgument> arguments;
    std::string line;                         // the whole command line, byte for byte
    std::vector<std::string> arguments_read;  // as the C runtime splits it
  };
  const Case cases[] = {
      {{{"/F=\"C:\\Formats\\A-23 Digits-Manual.btw\"", true},
        {"/D=\"C:\\Station\\Configuration\\bartender_format_23_digit.csv\"", true}},
       q + " /F=\"C:\\Formats\\A-23 Digits-Manual.btw\" "
           "/D=\"C:\\Station\\Configuration\\bartender_format_23_digit.csv\"",
       {"/F=C:\\Formats\\A-23 Digits-Manual.btw",
        "/D=C:\\Station\\Configuration\\bartender_format_23_digit.csv"}},
      {{{"/XMLScript=C:\\Station\\label job.xml", false}},
       q + " \"/XMLScript=C:\\Station\\label job.xml\"",
       {"/XMLScript=C:\\Station\\label job.xml"}},
      {{{"/XMLScript=C:\\Station\\job.xml", false}, {"/X", false}},
       q + " /XMLScript=C:\\Station\\job.xml /X",
       {"/XMLScript=C:\\Station\\job.xml", "/X"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    const fs::path record = dir / ("record" + std::to_string(++n) + ".txt");
    test::ScopedEnv to("BRYL_RECORD_TO", record.string());
    auto launched =
        platform::ProgramLauncher().launch({exe.string(), c.arguments, std::nullopt, true});
    ASSERT_TRUE(launched.ok()) << launched.error().display();
    EXPECT_GT(launched->process_id, 0);
    const auto got = wait_for_record(record, c.arguments_read.size() + 1);
    ASSERT_EQ(got.size(), c.arguments_read.size() + 1) << c.line;
    EXPECT_EQ(got[0], c.line);
    EXPECT_EQ(std::vector<std::string>(got.begin() + 1, got.end()), c.arguments_read);
  }
}

TEST(LabelProgramStart, AProgramThatIsNotThereIsAnIoError) {
  test::TempDir dir;
  auto launched = platform::ProgramLauncher().launch(
      {(dir / "BarTender" / "bartend.exe").string(), {}, std::nullopt});
  ASSERT_FALSE(launched.ok());
  EXPECT_TRUE(launched.error().display().starts_with("IO error: ")) << launched.error().display();
  EXPECT_NE(launched.error().display().find("(os error 3)"), std::string::npos);
}

// A program folder with blanks and parentheses; the old and the new program are the recorder
// with a mark appended, so the file at the target tells which one is there.
class ReplaceScriptRun : public ::testing::Test {
 protected:
  test::TempDir dir_;
  fs::path folder_ = dir_ / "Station (Line 2)";
  fs::path record_ = dir_ / "started.txt";
  platform::ReplacePaths paths_{folder_ / "BRYL.exe", folder_ / "BRYL.exe.new",
                                folder_ / "Version_0.3.3" / "BRYL.exe", folder_ / "BRYL.exe"};
  fs::path script_ = folder_ / platform::replace_script_file_name();
  fs::path error_file_ = folder_ / "update_error.txt";
  test::ScopedEnv to_{"BRYL_RECORD_TO", record_.string()};

  void SetUp() override {
    const std::string recorder = test::read_file(BRYL_RECORD_COMMAND_LINE_PATH);
    test::write_file(paths_.target, recorder + "OLD");
    test::write_file(paths_.new_file, recorder + "NEW");
  }

  static std::string mark_of(const fs::path& file) {
    const std::string bytes = test::read_file(file);
    return bytes.size() < 3 ? "" : bytes.substr(bytes.size() - 3);
  }

  // Writes the script and starts it from a program that ends at once; then waits until the
  // program at the target has been started (its record names the target).
  void run_script() {
    auto text = platform::replace_script_for(paths_);
    ASSERT_TRUE(text.ok()) << text.error().display();
    test::write_file(script_, text.value());
    auto parent = test::run_process({BRYL_START_REPLACE_SCRIPT_PATH, script_.string()});
    ASSERT_EQ(parent.exit_code, 0) << parent.out;
    const auto got = wait_for_record(record_, 1);
    ASSERT_EQ(got.size(), 1u) << "nothing was started";
    EXPECT_NE(got[0].find("BRYL.exe"), std::string::npos) << got[0];
  }
};

TEST_F(ReplaceScriptRun, MovesTheNewProgramInAndStartsIt) {
  fs::create_directories(paths_.archived_file.parent_path());
  test::write_file(paths_.archived_file, "an archive of an earlier update");
  run_script();
  EXPECT_EQ(mark_of(paths_.target), "NEW");
  EXPECT_EQ(mark_of(paths_.archived_file), "OLD");
  EXPECT_FALSE(fs::exists(paths_.new_file));
  EXPECT_FALSE(fs::exists(error_file_));
  // The script deletes itself as its last step.
  for (int i = 0; i < 600 && fs::exists(script_); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_FALSE(fs::exists(script_));
}

TEST_F(ReplaceScriptRun, AFailedArchiveStartsTheOldProgramAgain) {
  // No archive folder: the first move fails.
  run_script();
  EXPECT_EQ(mark_of(paths_.target), "OLD");
  EXPECT_EQ(mark_of(paths_.new_file), "NEW");
  EXPECT_EQ(test::read_file(error_file_).find("Failed to archive old exe"), 0u);
  EXPECT_TRUE(fs::exists(script_));
}

TEST_F(ReplaceScriptRun, AFailedInstallPutsTheOldProgramBackAndStartsIt) {
  fs::create_directories(paths_.archived_file.parent_path());
  // Held without delete sharing (as a virus scanner might), the new file cannot be moved.
  test::FileHolder holder(paths_.new_file, L"read");
  ASSERT_TRUE(holder.held()) << holder.answer();
  run_script();
  EXPECT_EQ(mark_of(paths_.target), "OLD");
  EXPECT_FALSE(fs::exists(paths_.archived_file));
  EXPECT_EQ(mark_of(paths_.new_file), "NEW");
  EXPECT_EQ(test::read_file(error_file_).find("Failed to install new exe"), 0u);
  EXPECT_TRUE(fs::exists(script_));
}

TEST(ReplaceScriptText, TheFixedLinesStayAndAFailedMoveRestartsTheOldProgram) {
  const platform::ReplacePaths paths{"C:/Station/BRYL.exe", "C:/Station/BRYL.exe.new",
                                     "C:/Station/Version_0.3.3/BRYL.exe", "C:/Station/BRYL.exe"};
  auto fixed = platform::replace_script_text(paths.target, paths.new_file, paths.archived_file,
                                             paths.start_file);
  auto full = platform::replace_script_for(paths);
  ASSERT_TRUE(fixed.ok() && full.ok());
  auto lines = lines_of(full.value());
  ASSERT_EQ(lines.size(), 19u);
  EXPECT_EQ(lines[7], "  start \"\" \"C:\\Station\\BRYL.exe\"");
  EXPECT_EQ(lines[14], "  if exist \"C:\\Station\\BRYL.exe\" start \"\" \"C:\\Station\\BRYL.exe\"");
  lines.erase(lines.begin() + 14);
  lines.erase(lines.begin() + 7);
  EXPECT_EQ(lines, lines_of(fixed.value()));
  EXPECT_EQ(platform::replace_script_file_name(), "_bryl_apply_update.bat");
}

TEST(ReplaceScriptStart, APathCmdWouldReadIsRefused) {
  for (const char* bad : {"C:\\St%PATH%\\_bryl_apply_update.bat", "C:\\St\"x\\u.bat"}) {
    auto started = platform::start_replace_script(bad, {});
    ASSERT_FALSE(started.ok()) << bad;
    EXPECT_TRUE(started.error().display().starts_with("Failed to start update script: "))
        << started.error().display();
  }
}

}  // namespace
}  // namespace bryl
