/*
 * Tests the per-PC limit settings kept in limit.json in the Configuration folder beside the
 * program. The file is a JSON object keyed by PC name, and each entry holds that PC's settings,
 * such as Angle Min and Max. get_limit_settings wraps the entry with pc_name and is_configured,
 * read_limit_file answers the stored entry, and save_limit_file rewrites only its own PC's entry.
 * Reads fall back to a cache copy under LOCALAPPDATA/BRYL/Configuration. Saves take the lock
 * shared between stations.
 */
#include <gtest/gtest.h>

#include "lib/answer.h"
#include "services/records/share_file_lock.h"
#include "services/station/scan_limits.h"
#include "support/test_support.h"

namespace bryl {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using test::ScopedEnv;

// Builds {"Angle":{"Min":min,"Max":max}} with string values. The arguments are pasted in
// unescaped.
ordered_json angle(const char* min, const char* max) {
  return ordered_json::parse(std::string(R"({"Angle":{"Min":")") + min + R"(","Max":")" + max +
                             R"("}})");
}

class ScanLimits : public ::testing::Test {
 protected:
  test::TempDir dir_;
  fs::path program_ = dir_ / "station" / "bryl";
  fs::path config_ = dir_ / "station" / "Configuration";
  fs::path file_ = config_ / "limit.json";
  fs::path cache_file_ = dir_ / "local" / "BRYL" / "Configuration" / "limit.json";
  void SetUp() override { test::write_file(program_, ""); }
  ScopedEnv appimage_{"APPIMAGE", program_.string()};
  ScopedEnv local_{"LOCALAPPDATA", (dir_ / "local").string()};

  std::string settings(const std::string& pc) { return dump_compact(*get_limit_settings(pc)); }
  std::string read(const std::string& pc) {
    return dump_compact(*read_limit_file("limit.json", pc));
  }
};

TEST_F(ScanLimits, WithoutAFileNoPcIsConfigured) {
  // With no file, every PC is unconfigured and gets empty Min and Max strings.
  EXPECT_EQ(settings("PC-A"),
            R"({"pc_name":"PC-A","is_configured":false,"Angle":{"Min":"","Max":""}})");
  EXPECT_EQ(read("PC-A"), R"({"Angle":{"Min":"","Max":""}})");
}

TEST_F(ScanLimits, SavesKeepOtherPcsInKeyOrder) {
  // "limit" gains ".json", so both saves target one file.
  ASSERT_TRUE(save_limit_file("limit", "PC-B", angle("1", "9")).ok());
  ASSERT_TRUE(save_limit_file("limit.json", "PC-A", angle("", "5")).ok());
  // PC-A was saved second but comes first, so entries are kept sorted by key. The file is written
  // with two-space indentation.
  EXPECT_EQ(
      test::read_file(file_),
      "{\n  \"PC-A\": {\n    \"Angle\": {\n      \"Min\": \"\",\n      \"Max\": \"5\"\n    }\n"
      "  },\n  \"PC-B\": {\n    \"Angle\": {\n      \"Min\": \"1\",\n      \"Max\": \"9\"\n"
      "    }\n  }\n}");
  EXPECT_EQ(settings("PC-A"),
            R"({"pc_name":"PC-A","is_configured":true,"Angle":{"Min":"","Max":"5"}})");
  EXPECT_EQ(read("PC-B"), R"({"Angle":{"Min":"1","Max":"9"}})");
  // PC names match case-sensitively, so "pc-a" finds no entry.
  EXPECT_EQ(settings("pc-a"),
            R"({"pc_name":"pc-a","is_configured":false,"Angle":{"Min":"","Max":""}})");
  // A later save replaces only its own entry.
  ASSERT_TRUE(save_limit_file("limit.json", "PC-A", angle("2", "3")).ok());
  EXPECT_EQ(read("PC-A"), R"({"Angle":{"Min":"2","Max":"3"}})");
  EXPECT_EQ(read("PC-B"), R"({"Angle":{"Min":"1","Max":"9"}})");
}

TEST_F(ScanLimits, TheSinglePcFormServesEveryPcUntilTheFirstSave) {
  // A file without PC keys is the single-PC form, and it configures every PC.
  test::write_file(file_, R"({"Angle":{"Min":"1","Max":"9"}})");
  EXPECT_EQ(settings("PC-X"),
            R"({"pc_name":"PC-X","is_configured":true,"Angle":{"Min":"1","Max":"9"}})");
  EXPECT_EQ(read("PC-Y"), R"({"Angle":{"Min":"1","Max":"9"}})");
  ASSERT_TRUE(save_limit_file("limit.json", "PC-A", angle("0", "4")).ok());
  EXPECT_EQ(read("PC-A"), R"({"Angle":{"Min":"0","Max":"4"}})");
  // The first save replaced the single-PC form with a keyed object, so other PCs become
  // unconfigured.
  EXPECT_EQ(read("PC-Y"), R"({"Angle":{"Min":"","Max":""}})");
}

TEST_F(ScanLimits, EntriesOfOtherShapesAreAnsweredAsStored) {
  struct Row {
    const char* file;
    const char* settings;
    const char* read;
  };
  // Entries of other shapes come back as stored: {} reads back as {}, "x" as "x", and numbers or
  // null as given. In settings the empty object and the string still get the default Angle. A
  // top-level array leaves every PC unconfigured.
  const Row rows[] = {
      {R"({"PC-A":{}})", R"({"pc_name":"PC-A","is_configured":true,"Angle":{"Min":"","Max":""}})",
       "{}"},
      {R"({"PC-A":"x"})", R"({"pc_name":"PC-A","is_configured":true,"Angle":{"Min":"","Max":""}})",
       R"("x")"},
      {R"({"PC-A":{"Angle":{"Max":3,"Min":null}}})",
       R"({"pc_name":"PC-A","is_configured":true,"Angle":{"Max":3,"Min":null}})",
       R"({"Angle":{"Max":3,"Min":null}})"},
      {R"([1,2])", R"({"pc_name":"PC-A","is_configured":false,"Angle":{"Min":"","Max":""}})",
       R"({"Angle":{"Min":"","Max":""}})"},
      {"{}", R"({"pc_name":"PC-A","is_configured":false,"Angle":{"Min":"","Max":""}})",
       R"({"Angle":{"Min":"","Max":""}})"},
  };
  for (const auto& row : rows) {
    test::write_file(file_, row.file);
    EXPECT_EQ(settings("PC-A"), row.settings) << row.file;
    EXPECT_EQ(read("PC-A"), row.read) << row.file;
  }
  // Saving into an array-form file replaces it with an object holding just the new entry.
  test::write_file(file_, "[1,2]");
  ASSERT_TRUE(save_limit_file("limit.json", "PC-A", angle("1", "2")).ok());
  EXPECT_EQ(dump_compact(ordered_json::parse(test::read_file(file_))),
            R"({"PC-A":{"Angle":{"Min":"1","Max":"2"}}})");
}

TEST_F(ScanLimits, AFileThatIsNotJsonIsNeverOverwritten) {
  // The closing brace is missing. settings answers unconfigured, while read and save report a JSON
  // error.
  const std::string broken = "{\"PC-B\": {\"Angle\": {\"Min\": \"1\", \"Max\": \"9\"}}";
  test::write_file(file_, broken);
  EXPECT_EQ(settings("PC-A"),
            R"({"pc_name":"PC-A","is_configured":false,"Angle":{"Min":"","Max":""}})");
  auto read_answer = read_limit_file("limit.json", "PC-A");
  ASSERT_FALSE(read_answer.ok());
  EXPECT_EQ(read_answer.error().display().rfind("JSON error: ", 0), 0u);
  auto saved = save_limit_file("limit.json", "PC-A", angle("1", "2"));
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().display().rfind("JSON error: ", 0), 0u) << saved.error().display();
  // The refused save leaves the broken file byte for byte.
  EXPECT_EQ(test::read_file(file_), broken);
}

TEST_F(ScanLimits, NamesThatLeaveTheFolderOrNameADeviceAreRefused) {
  // These are refused: separators, drive prefixes, a ":" stream suffix, "..", and Windows device
  // names in any case, with an extension, or with a space before the extension.
  for (const char* name : {"../x", "a/b", "a\\b", "C:x", "limit.json:x", "..", "CON", "con.json",
                           "Nul", "COM1", "lpt9.txt", "AUX .json"}) {
    auto saved = save_limit_file(name, "PC-A", angle("1", "2"));
    ASSERT_FALSE(saved.ok()) << name;
    EXPECT_EQ(saved.error().display(),
              std::string("Limit file name must be a plain file name: ") + name);
    EXPECT_FALSE(read_limit_file(name, "PC-A").ok()) << name;
  }
  // No refused name wrote anything outside the Configuration folder.
  EXPECT_FALSE(fs::exists(dir_ / "x.json"));
  EXPECT_FALSE(fs::exists(config_ / "a"));
  for (const char* name : {"CONFIG", "COM0", "limit", "LIMIT.JSON"}) {
    EXPECT_TRUE(limit_file_name(name).ok()) << name;
  }
  // The ".json" check is case-sensitive, so "LIMIT.JSON" still gains a lowercase suffix.
  EXPECT_EQ(*limit_file_name("LIMIT.JSON"), "LIMIT.JSON.json");
}

TEST_F(ScanLimits, ACacheCopyIsReadButNeverCarriedIntoASave) {
  // With no primary file, reads use the cache copy.
  test::write_file(cache_file_, R"({"PC-B":{"Angle":{"Min":"3","Max":"4"}}})");
  EXPECT_EQ(read("PC-B"), R"({"Angle":{"Min":"3","Max":"4"}})");
  EXPECT_EQ(settings("PC-B"),
            R"({"pc_name":"PC-B","is_configured":true,"Angle":{"Min":"3","Max":"4"}})");
  // The save builds on the primary file only, so PC-B from the cache is dropped.
  ASSERT_TRUE(save_limit_file("limit.json", "PC-A", angle("1", "2")).ok());
  EXPECT_EQ(dump_compact(ordered_json::parse(test::read_file(file_))),
            R"({"PC-A":{"Angle":{"Min":"1","Max":"2"}}})");
}

TEST_F(ScanLimits, UnreadableFileOrFolderFailsTheSaveAndWritesNothing) {
  // A folder in the file's place fails the save with an IO error. The read fails too, since the
  // cache has no copy either.
  fs::create_directories(file_);  // a folder where the file should be
  auto saved = save_limit_file("limit.json", "PC-A", angle("1", "2"));
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().display().rfind("IO error: ", 0), 0u) << saved.error().display();
  auto read_answer = get_limit_settings("PC-A");
  ASSERT_FALSE(read_answer.ok());
  EXPECT_EQ(read_answer.error().display(),
            "Could not read limit.json at " + file_.string() + " (local cache also failed)");
  fs::remove_all(config_);
  // With Configuration itself a regular file, the save fails and writes no cache copy.
  test::write_file(config_, "a regular file, not a folder");
  saved = save_limit_file("limit.json", "PC-A", angle("1", "2"));
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().display().rfind("IO error: ", 0), 0u) << saved.error().display();
  EXPECT_FALSE(fs::exists(cache_file_));
}

// Two program folders whose Configuration is one shared folder, as two PCs of a line have it.
TEST_F(ScanLimits, TwoProgramFoldersSharingOneSettingsFolderKeepBothEntries) {
#ifdef _WIN32
  GTEST_SKIP() << "expected: the two settings folders are one through symbolic links, which wine "
                  "does not make";
#endif
  fs::path shared = dir_ / "shared-config";
  fs::create_directories(shared);
  fs::path other_program = dir_ / "other" / "bryl";
  test::write_file(other_program, "");
  // Both program folders' Configuration links point to the one shared folder.
  fs::create_directory_symlink(shared, config_);
  fs::create_directory_symlink(shared, dir_ / "other" / "Configuration");
  ASSERT_TRUE(save_limit_file("limit.json", "PC-A", angle("1", "2")).ok());
  {
    ScopedEnv other{"APPIMAGE", other_program.string()};
    // This save runs as the other program, and it must keep PC-A's entry written by the first
    // save.
    ASSERT_TRUE(save_limit_file("limit.json", "PC-B", angle("3", "4")).ok());
  }
  EXPECT_EQ(dump_compact(ordered_json::parse(test::read_file(shared / "limit.json"))),
            R"({"PC-A":{"Angle":{"Min":"1","Max":"2"}},"PC-B":{"Angle":{"Min":"3","Max":"4"}}})");
  // Both saves gave the lock between stations back.
  auto next = lock_shared_file(
      shared / "limit.json",
      {.poll = std::chrono::milliseconds(5), .give_up_after = std::chrono::milliseconds(100)});
  EXPECT_TRUE(next.ok()) << next.error().display();
}

}  // namespace
}  // namespace bryl
