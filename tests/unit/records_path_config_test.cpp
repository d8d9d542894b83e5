/*
 * Checks the records_path.json settings layer: how modes and shared path text are normalised, and
 * how loading falls back to defaults. It also covers which path texts count as absolute folders on
 * this system and which paths count as network paths. The fixture writes a program file under a
 * temporary station folder and points APPIMAGE and LOCALAPPDATA into the test folder.
 */
#include <gtest/gtest.h>

#include "services/settings/records_path_config.h"
#include "support/test_support.h"

namespace bryl {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;

class RecordsPathConfigFile : public ::testing::Test {
 protected:
  test::TempDir dir_;
  fs::path program_ = dir_ / "station" / "bryl";
  void SetUp() override { test::write_file(program_, ""); }
  ScopedEnv appimage_{"APPIMAGE", program_.string()};
  ScopedEnv local_{"LOCALAPPDATA", (dir_ / "local").string()};

  void store_raw(const std::string& json) {
    test::write_file(program_.parent_path() / "Configuration" / "records_path.json", json);
  }
};

TEST_F(RecordsPathConfigFile, ModesNormalise) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Case and surrounding spaces are ignored, and short forms expand. Unknown modes such as
  // "manual", and the empty mode, become "auto".
  for (const Case& c : {Case{" Shared ", "shared_folder"}, Case{"SHARED_FOLDER", "shared_folder"},
                        Case{"BESIDE", "beside_program"}, Case{"beside_program", "beside_program"},
                        Case{"manual", "auto"}, Case{"", "auto"}, Case{"Auto", "auto"}}) {
    EXPECT_EQ(normalize_records_mode(c.in), c.out) << c.in;
  }
  // Surrounding spaces and trailing separators go. "X:\" keeps the bare drive "X:", and separators
  // alone clean to empty.
  EXPECT_EQ(clean_shared_path("  \\\\srv\\share\\  "), "\\\\srv\\share");
  EXPECT_EQ(clean_shared_path("X:\\"), "X:");
  EXPECT_EQ(clean_shared_path(" //\\ "), "");
}

TEST_F(RecordsPathConfigFile, LoadingFallsBackToTheDefaults) {
  // Each of these loads as the default configuration instead of failing: an empty object, an
  // array, a BOM-prefixed object, text that is not JSON, and a null mode.
  for (const char* text :
       {"{}", "[]", "\xEF\xBB\xBF{\"shared_path\":\"x\"}", "not json", "{\"mode\":null}"}) {
    store_raw(text);
    auto c = load_records_path_config();
    ASSERT_TRUE(c.ok()) << text;
    EXPECT_EQ(*c, RecordsPathConfig{}) << text;
  }
  // An array whose first element is a string supplies shared_path, with the mode defaulting to
  // "auto".
  store_raw("[\"/srv/x\"]");
  EXPECT_EQ(*load_records_path_config(), (RecordsPathConfig{"/srv/x", "auto"}));
}

// What each edition can open; the refusal texts are the commands' (records_commands_test).
TEST(SharedPathProblem, OnlyPathsAbsoluteOnThisSystemAreFolders) {
#ifdef _WIN32
  // Windows takes drive paths, UNC paths with either separator, and a bare drive. It refuses
  // relative, drive-relative ("C:x") and rooted-without-drive ("\x") text.
  const char* folders[] = {"C:\\x", "C:/x", "\\\\server\\share\\x", "//server/share", "X:"};
  const char* refused[] = {"../rel", "x", "C:x", "\\x"};
#else
  // Elsewhere only POSIX absolute paths qualify, so every Windows form is refused.
  const char* folders[] = {"/mnt/bryl-share", "/srv/share/x"};
  const char* refused[] = {"../rel", "x", "C:\\x", "C:/x", "\\\\server\\share\\x", "X:"};
#endif
  for (const char* path : folders) EXPECT_EQ(shared_path_problem(path), std::nullopt) << path;
  for (const char* path : refused) EXPECT_NE(shared_path_problem(path), std::nullopt) << path;
}

TEST(NetworkPaths, UncAndMounts) {
  EXPECT_TRUE(is_network_path("\\\\srv\\share"));
  EXPECT_TRUE(is_network_path("//srv/share"));
  // Drive letters are never treated as network paths, even when a drive might be mapped.
  EXPECT_FALSE(is_network_path("X:\\records"));  // no drive letters here
  EXPECT_FALSE(is_network_path(fs::temp_directory_path()));
}

}  // namespace
}  // namespace bryl
