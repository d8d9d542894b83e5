/*
 * Exercises how the records folder is chosen from records_path.json, which holds a shared path and
 * a mode. The share is probed for writing, and records go beside the program when the share cannot
 * be used. The fixture fixes the program location, LOCALAPPDATA and COMPUTERNAME, which feeds the
 * per-PC file names. store_raw writes the configuration file directly and so skips the checks and
 * normalisation that store_records_path_config applies. The pure helpers for record file names and
 * Windows path text are tested here too.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "lib/answer.h"
#include "platform/windows_paths.h"
#include "services/records/records_location.h"
#include "services/settings/settings_folders.h"
#include "support/test_support.h"

namespace bryl {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;

class RecordsLocation : public ::testing::Test {
 protected:
  test::TempDir dir_;
  fs::path program_ = dir_ / "station" / "bryl";
  fs::path share_ = dir_ / "share";
  void SetUp() override { test::write_file(program_, ""); }
  ScopedEnv appimage_{"APPIMAGE", program_.string()};
  ScopedEnv local_{"LOCALAPPDATA", (dir_ / "local").string()};
  // The space and '#' in this name become underscores in per-PC file names: "LINE-3_PC_2".
  ScopedEnv pc_{"COMPUTERNAME", "LINE-3 PC#2"};

  void store_raw(const std::string& json) {
    test::write_file(program_.parent_path() / "Configuration" / "records_path.json", json);
  }
  fs::path local_records() const { return program_.parent_path() / "BRYL_Records"; }
};

TEST_F(RecordsLocation, BaseFollowsModeAndProbe) {
  // With no stored configuration, the answer is the default RecordsBase, next to the program.
  EXPECT_EQ(*resolve_records_base(), RecordsBase{});
  // The stored path loses its surrounding spaces and trailing separator, and "Shared" is saved as
  // "shared_folder". The file is written with two-space indentation.
  ASSERT_TRUE(store_records_path_config({"  " + share_.string() + "/ ", "Shared"}).ok());
  EXPECT_EQ(test::read_file(program_.parent_path() / "Configuration" / "records_path.json"),
            "{\n  \"shared_path\": " + test::json_quoted(share_.string()) +
                ",\n  \"mode\": \"shared_folder\"\n}");
  EXPECT_EQ(*resolve_records_base(), (RecordsBase{RecordsBase::Kind::Shared, share_.string()}));
  // The write probe leaves no file behind in the share.
  EXPECT_FALSE(fs::exists(share_ / ".bryl_write_probe"));
  EXPECT_EQ(*operation_records_folder(), share_ / "BRYL_Records");

  // The share becomes a path under a regular file: unreachable, records stay local per PC.
  fs::remove_all(share_);
  // A regular file now stands where the share folder was, so probing it fails.
  test::write_file(share_, "not a folder");
  EXPECT_EQ(resolve_records_base()->kind, RecordsBase::Kind::Unreachable);
  auto today = todays_operation_record_path();
  ASSERT_TRUE(today.ok());
  // The day file sits one subfolder below the local records root. Its name carries the PC suffix,
  // so each PC writes its own file.
  EXPECT_EQ(today->parent_path().parent_path(), local_records());
  EXPECT_EQ(today->filename(), pc_record_file_name(today_local()));
  EXPECT_TRUE(today->filename().string().ends_with("__LINE-3_PC_2.csv"));

  // The share comes back.
  fs::remove(share_);
  auto shared_today = todays_barcode_record_path();
  EXPECT_EQ(shared_today->parent_path().parent_path(), share_ / "BRYL_Barcode_Records");
  EXPECT_EQ(shared_today->filename(), record_file_name(today_local()));

  // Next to the program whatever the share says; the path is kept.
  const fs::path nowhere = share_.parent_path() / "nowhere" / "at" / "all";
  // In "beside" mode the unreachable path is saved as given and is neither probed nor created.
  // configured is true, but using_shared is false.
  ASSERT_TRUE(store_records_path_config({nowhere.string(), "beside"}).ok());
  EXPECT_EQ(*resolve_records_base(), RecordsBase{});
  EXPECT_FALSE(fs::exists(share_.parent_path() / "nowhere"));
  auto info = records_location();
  EXPECT_TRUE(info->configured);
  EXPECT_FALSE(info->using_shared);
}

// Stations that write records at the same moment probe the share at the same moment; none of
// them may take a reachable share for unreachable and put its rows in a per-PC file.
TEST_F(RecordsLocation, StationsProbingTheShareAtOnceAllFindItWritable) {
  // Every thread below reads this one stored configuration.
  ASSERT_TRUE(store_records_path_config({share_.string(), "shared_folder"}).ok());
  constexpr int kStations = 4;
  constexpr int kProbes = 150;
  std::vector<int> unreachable(kStations, 0);
  std::vector<std::thread> stations;
  for (int s = 0; s < kStations; ++s) {
    // Four threads each resolve the base 150 times, 600 probes in all. Any error or non-Shared
    // answer is counted against that thread.
    stations.emplace_back([&, s] {
      for (int i = 0; i < kProbes; ++i) {
        auto base = resolve_records_base();
        if (!base.ok() || base->kind != RecordsBase::Kind::Shared) ++unreachable[s];
      }
    });
  }
  for (auto& t : stations) t.join();
  EXPECT_EQ(unreachable, std::vector<int>(kStations, 0));
  // Even with overlapping probes, no probe file is left in the share.
  EXPECT_FALSE(fs::exists(share_ / ".bryl_write_probe"));
}

TEST_F(RecordsLocation, ShareEqualToTheProgramFolderIsLocalWithoutAProbe) {
  // The trailing "/./" still names the program folder itself, so "auto" resolves to local without
  // probing.
  store_raw("{\"shared_path\":" + test::json_quoted(program_.parent_path().string() + "/./") +
            ",\"mode\":\"auto\"}");
  EXPECT_EQ(*resolve_records_base(), RecordsBase{});
}

TEST_F(RecordsLocation, SavingRefusesWhatCannotWork) {
  // A blank path is refused in shared mode before anything is created.
  EXPECT_EQ(store_records_path_config({"  ", "shared_folder"}).error().display(),
            "Enter a shared folder path, or choose Auto / Next to this program.");
  test::write_file(dir_ / "file", "x");
  const fs::path under_file = dir_ / "file" / "share";
  // A path below a regular file cannot be created. The message carries the OS error text.
  EXPECT_EQ(
      store_records_path_config({under_file.string(), "auto"}).error().display(),
      "Cannot create shared folder " + under_file.string() + ": Not a directory (os error 20)");
  // The probe file's open under a file: each system names it its own way.
#ifdef _WIN32
  const std::string under_a_file = "No such file or directory (os error 2)";
#else
  const std::string under_a_file = "Not a directory (os error 20)";
#endif
  // An existing regular file passes the creation step but fails the write probe. The OS text
  // differs per system, hence the #ifdef above.
  EXPECT_EQ(store_records_path_config({(dir_ / "file").string(), "shared"}).error().display(),
            "Shared folder is not writable (" + (dir_ / "file").string() + "): " + under_a_file);
  // None of the refused saves wrote the configuration file.
  EXPECT_FALSE(fs::exists(program_.parent_path() / "Configuration" / "records_path.json"));
}

TEST_F(RecordsLocation, LocationView) {
  auto info = records_location();
  ASSERT_TRUE(info.ok());
  // The view's JSON keeps this field order. Without a stored file it reports mode "auto" and
  // configured false.
  EXPECT_EQ(dump_compact(encode_value(*info)),
            "{\"shared_path\":\"\",\"mode\":\"auto\",\"pc_name\":\"LINE-3 PC#2\",\"local_path\":" +
                test::json_quoted(local_records().string()) +
                ",\"exe_dir\":" + test::json_quoted(program_.parent_path().string()) +
                ",\"using_shared\":false,\"configured\":false,\"running_from_share\":false,"
                "\"status\":" +
                test::json_quoted("Records are stored next to this program (" +
                                  local_records().string() + ").") +
                "}");
  ASSERT_TRUE(store_records_path_config({share_.string() + "/", "shared_folder"}).ok());
  EXPECT_EQ(records_location()->status, "Using separate shared folder: " + share_.string());
  fs::remove_all(share_);
  test::write_file(share_, "");
  // store_raw keeps the leading space and trailing slash, and the unreachable status echoes that
  // raw text inside the parentheses.
  store_raw("{\"shared_path\":" + test::json_quoted(" " + share_.string() + "/") +
            ",\"mode\":\"shared\"}");
  EXPECT_EQ(records_location()->status, "Shared folder is unreachable ( " + share_.string() +
                                            "/). New 0390 files stay on this PC until the share "
                                            "is back.");
  // Unreadable in both places: the view says so.
  store_raw("\xff\xfe");
  // The file cannot be parsed and no local cache copy exists, so the view fails rather than
  // falling back to defaults.
  EXPECT_EQ(records_location().error().display(),
            "Could not read records_path.json at " +
                (program_.parent_path() / "Configuration" / "records_path.json").string() +
                " (local cache also failed)");
}

TEST_F(RecordsLocation, TestCommandProbesWithoutStoring) {
  // " \/ " cleans down to nothing, so the path counts as missing.
  EXPECT_EQ(test_records_path(" \\/ ").error().display(), "Shared folder path is required");
  // The doubled trailing slash is dropped in the answer. The probe creates the folder but does not
  // store the configuration.
  EXPECT_EQ(*test_records_path(share_.string() + "//"),
            "Shared folder is writable: " + share_.string());
  EXPECT_TRUE(fs::is_directory(share_));
  EXPECT_FALSE(fs::exists(program_.parent_path() / "Configuration" / "records_path.json"));
}

TEST(RecordFileNames, DatesAndPcNames) {
  const RecordDate d{std::chrono::year(2025), std::chrono::month(3), std::chrono::day(7)};
  // Month and day are zero-padded to two digits.
  EXPECT_EQ(record_file_name(d), "Record_2025_03_07.csv");
  ScopedEnv pc("COMPUTERNAME", "LINE-3 PC#2");
  EXPECT_EQ(pc_record_file_name(d), "Record_2025_03_07__LINE-3_PC_2.csv");
  // An empty name becomes "PC". Each non-ASCII character becomes one underscore: "é" is two UTF-8
  // bytes yet gives a single "_".
  EXPECT_EQ(sanitize_pc_name(""), "PC");
  EXPECT_EQ(sanitize_pc_name("St\u00e9-1"), "St_-1");
  EXPECT_EQ(sanitize_pc_name("\u0e01\u0e02"), "__");
}

TEST(WindowsPaths, PureRules) {
  // Two leading separators of either kind mark UNC text. A single leading slash does not.
  EXPECT_TRUE(platform::is_unc_text("\\\\srv\\share"));
  EXPECT_TRUE(platform::is_unc_text("//srv/share"));
  EXPECT_TRUE(platform::is_unc_text("/\\x"));
  EXPECT_FALSE(platform::is_unc_text("/srv/share"));
  EXPECT_EQ(platform::drive_letter_of("x:\\a"), 'x');
  // Only a letter before the colon counts as a drive letter.
  EXPECT_EQ(platform::drive_letter_of("1:"), std::nullopt);
  EXPECT_TRUE(platform::is_bare_drive("X:"));
  EXPECT_FALSE(platform::is_bare_drive("X:\\"));
  EXPECT_EQ(platform::drive_root('X'), "X:\\");
  // The compare key drops the "\\?\UNC\" and "\\?\" prefixes and any trailing separator. It
  // unifies separators and ignores case.
  EXPECT_EQ(platform::windows_compare_key("\\\\?\\UNC\\Srv\\Share\\"),
            platform::windows_compare_key("//srv/share"));
  EXPECT_EQ(platform::windows_compare_key("\\\\?\\C:\\Data/"), "c:\\data");
  // A bare drive gets a backslash before the joined name. A trailing separator is not doubled.
  EXPECT_EQ(platform::windows_join("X:", "BRYL_Records"), "X:\\BRYL_Records");
  EXPECT_EQ(platform::windows_join("\\\\srv\\share\\", "BRYL_Records"),
            "\\\\srv\\share\\BRYL_Records");
  // A bare drive names the drive's root when a folder is built from it.
  EXPECT_EQ(folder_of_text("X:"), fs::path("X:\\"));
}

TEST(SameFolder, ComparedAsWindowsComparesThem) {
  // Case and trailing separators are ignored even for POSIX paths.
  EXPECT_TRUE(same_folder("/tmp/A/", "/tmp/a"));
}

}  // namespace
}  // namespace bryl
