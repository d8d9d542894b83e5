/*
 * Tests for finding the program and its settings. program_folder follows a trimmed APPIMAGE path
 * only when that file exists. program_config_folder makes Configuration beside the program,
 * writable_config_folder falls back to LOCALAPPDATA/BRYL/Configuration, and read_config_file tries
 * the program copy and then the cache. The file also tests this_pc_name's trimming and fallback,
 * and the log line format and appending. The fixture writes an empty program file under a temp dir
 * and points APPIMAGE and LOCALAPPDATA into it.
 */
#include <gtest/gtest.h>

#include <regex>

#include "services/settings/program_log.h"
#include "services/settings/settings_folders.h"
#include "support/test_support.h"

namespace bryl {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;

class SettingsFolders : public ::testing::Test {
 protected:
  TempDir dir_;
  fs::path program_ = dir_ / "station" / "bryl.AppImage";
  fs::path cache_root_ = dir_ / "localappdata";
  void SetUp() override { test::write_file(program_, ""); }
  ScopedEnv appimage_{"APPIMAGE", program_.string()};
  ScopedEnv local_{"LOCALAPPDATA", cache_root_.string()};
};

TEST_F(SettingsFolders, ProgramFolderFollowsAppImage) {
  EXPECT_EQ(*program_folder(), program_.parent_path());
  {
    // Blanks around the value are trimmed before the path is used.
    ScopedEnv padded("APPIMAGE", "  " + program_.string() + "\t ");
    EXPECT_EQ(*program_folder(), program_.parent_path());
  }
  // A blank, missing or empty APPIMAGE is not used, so the program file comes from somewhere else.
  for (const char* value : {"   ", "/nonexistent/bryl.AppImage", ""}) {
    ScopedEnv other("APPIMAGE", std::string(value));
    auto exe = program_file();
    ASSERT_TRUE(exe.ok());
    EXPECT_NE(exe->filename(), "bryl.AppImage") << value;
  }
}

TEST_F(SettingsFolders, ConfigFolderIsCreatedUnlessSomethingIsThere) {
  auto folder = program_config_folder();
  ASSERT_TRUE(folder.ok());
  EXPECT_TRUE(fs::is_directory(*folder));

  // A plain file where the folder should be is returned as it is, neither replaced nor reported as
  // an error.
  fs::remove_all(*folder);
  test::write_file(*folder, "a plain file");
  auto again = program_config_folder();
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(fs::is_regular_file(*again));
}

TEST_F(SettingsFolders, WritableFolderFallsBackToTheCache) {
  EXPECT_EQ(*writable_config_folder(), program_.parent_path() / "Configuration");
  // Nothing can be created in /proc, not even by root.
  ScopedEnv unwritable("APPIMAGE", "/proc/version");
  ASSERT_FALSE(program_config_folder().ok());
  auto folder = writable_config_folder();
  ASSERT_TRUE(folder.ok());
  EXPECT_EQ(*folder, cache_root_ / "BRYL" / "Configuration");
  EXPECT_TRUE(fs::is_directory(*folder));

  // Without LOCALAPPDATA there is no fallback left, and the error says so.
  test::NoLocalAppData no_cache;
  auto neither = writable_config_folder();
  ASSERT_FALSE(neither.ok());
  EXPECT_EQ(neither.error().display(), "LOCALAPPDATA is not set");
}

TEST_F(SettingsFolders, ReadConfigFileLooksInTheProgramFolderThenTheCache) {
  const fs::path program_copy = program_.parent_path() / "Configuration" / "db.json";
  const fs::path cache_copy = cache_root_ / "BRYL" / "Configuration" / "db.json";

  // No copy anywhere is not an error: the read succeeds with no content.
  EXPECT_EQ(*read_config_file("db.json"), std::nullopt);

  test::write_file(cache_copy, "cache");
  EXPECT_EQ(*read_config_file("db.json"), "cache");

  // The program copy wins over the cache, and a byte-order mark is returned with the text, not
  // stripped.
  test::write_file(program_copy, "\xEF\xBB\xBFprogram");
  EXPECT_EQ(*read_config_file("db.json"), "\xEF\xBB\xBFprogram");

  // A program copy that is not UTF-8 is skipped in favour of the cache copy.
  test::write_file(program_copy, "bad \xff utf8");
  EXPECT_EQ(*read_config_file("db.json"), "cache");

  fs::remove(cache_copy);
  auto unreadable = read_config_file("db.json");
  ASSERT_FALSE(unreadable.ok());
  // When both copies fail, the error names the program copy's path.
  EXPECT_EQ(unreadable.error().display(),
            "Could not read db.json at " + program_copy.string() + " (local cache also failed)");

  fs::remove(program_copy);
  test::NoLocalAppData no_cache;
  auto missing = read_config_file("db.json");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().display(), "LOCALAPPDATA is not set");
}

// The name when no variable gives one. The Linux edition's own tests set the host name itself.
std::string name_without_variables() {
#ifdef _WIN32
  return "Unknown_PC";
#else
  // On Linux, the kernel's host name without its trailing newlines.
  std::string name = test::read_file("/proc/sys/kernel/hostname");
  while (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
#endif
}

TEST(ThisPcName, TrimsAndFallsBack) {
  struct Row {
    std::optional<std::string> computername;
    std::optional<std::string> hostname;
    // nullptr rows expect the name the system gives when neither variable helps.
    const char* expected;  // none: the name without variables
  };
  const Row rows[] = {
      {"  ST-0500 \t", "host", "ST-0500"},
      {"   ", std::nullopt, nullptr},
      {std::nullopt, " host-1 ", "host-1"},
#ifndef _WIN32
      // Windows keeps the environment as UTF-16, so these bytes cannot be set there.
      {"\xff\xfe", std::nullopt, nullptr},
#endif
      {std::nullopt, std::nullopt, nullptr},
  };
  for (const auto& row : rows) {
    ScopedEnv c("COMPUTERNAME", row.computername);
    ScopedEnv h("HOSTNAME", row.hostname);
    EXPECT_EQ(this_pc_name(), row.expected ? row.expected : name_without_variables());
  }
}

TEST(ProgramLog, LineForm) {
  EXPECT_EQ(format_log_line("2025-03-05 07:04:09", "ST-0500", "Saved db.json"),
            "[2025-03-05 07:04:09 ST-0500] Saved db.json\n");
}

TEST_F(SettingsFolders, WriteLogAppendsWholeLines) {
  ScopedEnv pc("COMPUTERNAME", "ST-0500");
  write_log("first");
  write_log("second");
  const std::string text = test::read_file(program_.parent_path() / "log_error.txt");
  // Each line is a bracketed timestamp and PC name, then the message and a newline.
  std::regex line(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d ST-0500\] (first|second)\n)");
  std::smatch m;
  std::string rest = text;
  int count = 0;
  // Each match must start at the front of what is left, so no stray text may come between lines,
  // and nothing may be left after the last one.
  while (std::regex_search(rest, m, line) && m.position() == 0) {
    rest = m.suffix();
    ++count;
  }
  EXPECT_EQ(count, 2);
  EXPECT_TRUE(rest.empty());
}

TEST_F(SettingsFolders, WriteLogIgnoresAnUnwritableFolder) {
  ScopedEnv unwritable("APPIMAGE", "/proc/version");
  write_log("lost");  // returns without a word
  // No log file can be made in /proc, and write_log gives no sign of the failure.
  EXPECT_FALSE(fs::exists("/proc/log_error.txt"));
}

}  // namespace
}  // namespace bryl
