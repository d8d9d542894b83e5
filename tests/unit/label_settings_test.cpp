/*
 * Tests the label printing settings against a temporary station layout. The layout has a
 * program-side Configuration and format folder next to the program path, plus a cache copy under
 * the local app data folder. The tests cover saving and loading the printing program's settings,
 * whether this PC confirmed them, listing and resolving format files across the fallback folders,
 * and saving and reading field mappings with their name checks.
 */
#include <gtest/gtest.h>

#include "services/labels/bartender_settings.h"
#include "services/labels/format_mapping.h"
#include "services/labels/label_formats.h"
#include "services/labels/label_names.h"
#include "support/test_support.h"

namespace bryl {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::ScopedEnv;
using test::TempDir;
using test::write_file;

class LabelSettings : public ::testing::Test {
 protected:
  TempDir dir_;
  // Settings and format folders are located next to this program path, which `APPIMAGE` provides.
  fs::path program_ = dir_ / "station" / "bryl";
  fs::path config_ = dir_ / "station" / "Configuration";
  fs::path program_formats_ = dir_ / "station" / "BarTender_Format";
  // The cache copies live under `LOCALAPPDATA/BRYL` and are used only as a fallback to the
  // program-side folders.
  fs::path cache_config_ = dir_ / "appdata" / "BRYL" / "Configuration";
  fs::path cache_formats_ = dir_ / "appdata" / "BRYL" / "BarTender_Format";
  ScopedEnv appimage_{"APPIMAGE", program_.string()};
  ScopedEnv local_{"LOCALAPPDATA", (dir_ / "appdata").string()};
  // Confirmation is tied to this PC name, so changing it makes saved settings unconfirmed.
  ScopedEnv pc_{"COMPUTERNAME", std::string("LINE-PC-1")};
  void SetUp() override { write_file(program_, ""); }
};

TEST_F(LabelSettings, SavedFileHasTwoKeysInOrderAndNoLineEnd) {
  // Backslashes are doubled in the saved text. The file has exactly the two current keys, a
  // two-space indent and no newline at the end.
  ASSERT_TRUE(save_bartender_config({"C:\\BT\\bartend.exe", "\\\\srv\\formats"}).ok());
  EXPECT_EQ(read_file(config_ / "bartender_config.json"),
            "{\n  \"BarTender Executable\": \"C:\\\\BT\\\\bartend.exe\",\n"
            "  \"Folder Label Format\": \"\\\\\\\\srv\\\\formats\"\n}");
  auto loaded = load_bartender_config();
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(*loaded, (BartenderConfig{"C:\\BT\\bartend.exe", "\\\\srv\\formats"}));
}

TEST_F(LabelSettings, LegacyFormIsReadAndRewrittenWithoutOutputPath) {
  // A file with only the legacy output key loads as the empty configuration rather than failing.
  write_file(config_ / "bartender_config.json", R"({"Output Path Format": "x"})");
  EXPECT_EQ(*load_bartender_config(), BartenderConfig{});

  // Unknown keys and the legacy output path are ignored on load, and saving again writes only the
  // two current keys.
  write_file(
      config_ / "bartender_config.json",
      R"({"Output Path Format": "o", "Folder Label Format": "F", "BarTender Executable": "E", "extra": 1})");
  auto loaded = load_bartender_config();
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(*loaded, (BartenderConfig{"E", "F"}));
  ASSERT_TRUE(save_bartender_config(*loaded).ok());
  EXPECT_EQ(read_file(config_ / "bartender_config.json"),
            "{\n  \"BarTender Executable\": \"E\",\n  \"Folder Label Format\": \"F\"\n}");
}

TEST_F(LabelSettings, NoFileMeansEmptyAndBrokenFilesAreJsonErrors) {
  EXPECT_EQ(*load_bartender_config(), BartenderConfig{});
  // A wrong type, a duplicate key and a truncated object each come back as a JSON error, while a
  // missing file loads as empty.
  for (const char* text : {R"({"BarTender Executable": 3})",
                           R"({"BarTender Executable": "a", "BarTender Executable": "b"})", "{"}) {
    write_file(config_ / "bartender_config.json", text);
    auto loaded = load_bartender_config();
    ASSERT_FALSE(loaded.ok()) << text;
    EXPECT_TRUE(loaded.error().display().starts_with("JSON error: ")) << text;
  }
}

TEST_F(LabelSettings, InfoNamesTheDataSourceFolderAndWhetherThisPcSavedIt) {
  // A settings file that came with the configuration copy is shown but not confirmed.
  write_file(cache_config_ / "bartender_config.json",
             R"({"BarTender Executable": "/opt/bt", "Folder Label Format": "/f"})");
  auto info = bartender_config_info();
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info->bartender_executable, "/opt/bt");
  // The data source path is the program-side Configuration folder, even though the file was found
  // only in the cache copy.
  EXPECT_EQ(info->data_source_path, config_.string());
  EXPECT_FALSE(info->confirmed_on_this_pc);
  // The executable is handed out only once this PC has saved the settings itself.
  auto refused = confirmed_bartender_executable();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().display(),
            "The BarTender settings were not saved on this PC. Please open Settings -> BarTender, "
            "check them and Save first.");

  ASSERT_TRUE(save_bartender_config({"/opt/bt", "/f"}).ok());
  EXPECT_TRUE(bartender_config_info()->confirmed_on_this_pc);
  EXPECT_EQ(*confirmed_bartender_executable(), "/opt/bt");

  // Another station's confirmation, or a later change of the file by the copy, confirms nothing.
  {
    ScopedEnv other("COMPUTERNAME", std::string("LINE-PC-2"));
    EXPECT_FALSE(bartender_config_info()->confirmed_on_this_pc);
  }
  // Rewriting the file with a different executable also drops the confirmation, so confirmation
  // depends on the file's content as well as on the PC name.
  write_file(config_ / "bartender_config.json",
             R"({"BarTender Executable": "/tmp/other", "Folder Label Format": "/f"})");
  EXPECT_FALSE(bartender_config_info()->confirmed_on_this_pc);
  EXPECT_FALSE(confirmed_bartender_executable().ok());
}

class BtwListing : public LabelSettings {
 protected:
  fs::path formats_ = dir_ / "formats";
};

// Only names ending in exactly lower-case ".btw" are listed, and subfolders are not searched.
// Names from the configured, program and cache folders are merged and sorted by bytes, so "A.btw"
// and "P.btw" come before "a.btw". A name found in more than one folder appears once.
TEST_F(BtwListing, ExactExtensionSortedByBytesFirstFolderWins) {
  for (const char* name : {"b.btw", "A.btw", "c.BTW", "d.btw.bak", "e.Btw"}) {
    write_file(formats_ / name, "");
  }
  fs::create_directories(formats_ / "sub");
  write_file(formats_ / "sub" / "deep.btw", "");
  write_file(program_formats_ / "b.btw", "program copy");
  write_file(program_formats_ / "P.btw", "");
  write_file(cache_formats_ / "a.btw", "");
  auto names = list_btw_files(formats_.string());
  ASSERT_TRUE(names.ok());
  EXPECT_EQ(*names, (std::vector<std::string>{"A.btw", "P.btw", "a.btw", "b.btw"}));
  // The configured folder is trimmed and comes first, followed by the program folder and then the
  // cache folder.
  EXPECT_EQ(bartender_format_folders("  " + formats_.string() + " "),
            (std::vector<fs::path>{formats_, program_formats_, cache_formats_}));
}

TEST_F(BtwListing, SameFolderTwiceIsListedOnce) {
  write_file(program_formats_ / "x.btw", "");
  // A configured folder that equals the program folder is not repeated in the search list.
  EXPECT_EQ(bartender_format_folders(program_formats_.string()),
            (std::vector<fs::path>{program_formats_}));
  EXPECT_EQ(*list_btw_files(program_formats_.string()), (std::vector<std::string>{"x.btw"}));
}

TEST_F(BtwListing, MissingFolderFallsBackAndFailsOnlyWhenNothingIsFound) {
  // When the configured folder is missing and no fallback folder has any format, the listing
  // fails.
  auto refused = list_btw_files((dir_ / "nowhere").string());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().display(), "Path is not a directory");

  fs::create_directories(formats_);
  // An existing but empty folder is a successful empty listing, not an error.
  EXPECT_EQ(*list_btw_files(formats_.string()), std::vector<std::string>{});

  write_file(cache_formats_ / "C-36 Digits-Manual.btw", "");
  // A file in the cache folder is enough to list formats even though the configured folder does
  // not exist.
  EXPECT_EQ(*list_btw_files((dir_ / "nowhere").string()),
            (std::vector<std::string>{"C-36 Digits-Manual.btw"}));
}

TEST_F(BtwListing, FormatPathFallsBackToTheLocalCopies) {
  write_file(formats_ / "A-23 Digits-Manual.btw", "");
  const std::string configured = (formats_ / "A-23 Digits-Manual.btw").string();
  // An existing configured path is returned unchanged.
  EXPECT_EQ(resolve_format_path(configured), configured);

  const std::string unreachable = "\\\\srv\\formats\\B-27 Digits-Manual.btw";
  // When no local copy exists, the unreachable path is returned as given, so the caller gets the
  // original path rather than an error.
  EXPECT_EQ(resolve_format_path(unreachable), unreachable);
  write_file(cache_formats_ / "B-27 Digits-Manual.btw", "");
  // The file name is taken from the backslash path and looked up in the cache folder.
  EXPECT_EQ(resolve_format_path(unreachable), (cache_formats_ / "B-27 Digits-Manual.btw").string());
  write_file(program_formats_ / "B-27 Digits-Manual.btw", "");
  // With copies in both folders, the program folder wins, and a forward-slash path is split the
  // same way.
  EXPECT_EQ(resolve_format_path("/gone/B-27 Digits-Manual.btw"),
            (program_formats_ / "B-27 Digits-Manual.btw").string());
}

TEST_F(LabelSettings, MappingSaveAddsJsonOnceAndReadsFromEitherFolder) {
  const std::map<std::string, std::string> mapping{
      {"Part Number", "A1"}, {"Shift", ""}, {":RUNNING_NUMBER:", ":RUNNING_NUMBER:"}};
  // Saving adds ".json" only when the name does not already end with it, so saving under both
  // names writes the same file.
  ASSERT_TRUE(save_format_mapping("A-23 Digits-Manual", mapping).ok());
  const std::string first = read_file(config_ / "A-23 Digits-Manual.json");
  ASSERT_TRUE(save_format_mapping("A-23 Digits-Manual.json", mapping).ok());
  EXPECT_EQ(read_file(config_ / "A-23 Digits-Manual.json"), first);
  // The extension check is case-sensitive, so "x.JSON" gets a second extension.
  ASSERT_TRUE(save_format_mapping("x.JSON", {}).ok());
  EXPECT_TRUE(fs::exists(config_ / "x.JSON.json"));

  auto read = read_format_mapping("A-23 Digits-Manual.json");
  ASSERT_TRUE(read.ok());
  EXPECT_EQ((*read)["Part Number"], "A1");
  EXPECT_EQ((*read)[":RUNNING_NUMBER:"], ":RUNNING_NUMBER:");

  // A mapping found only in the cache folder is still read.
  write_file(cache_config_ / "B-27 Digits-Manual.json", R"({"Lot": "L1"})");
  EXPECT_EQ((*read_format_mapping("B-27 Digits-Manual.json"))["Lot"], "L1");
  // Read as any JSON value, older names and all.
  write_file(config_ / "old.json", R"({"Lot": "a,\"b"})");
  EXPECT_EQ((*read_format_mapping("old.json"))["Lot"], "a,\"b");

  // The error names both folders that were searched.
  auto missing = read_format_mapping("C-36 Digits-Manual.json");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().display(),
            "Could not find C-36 Digits-Manual.json beside the program or in the local cache");
  write_file(config_ / "bad.json", "{");
  EXPECT_TRUE(read_format_mapping("bad.json").error().display().starts_with("JSON error: "));
}

TEST_F(LabelSettings, MappingNamesAreRefusedBeforeAnythingIsTouched) {
  write_file(dir_ / "station" / "x.json", "outside");
  // Each name has a separator, a drive prefix, a parent reference or nothing usable in it. All are
  // refused for both save and read before any path is built.
  for (const char* name : {"../x", "..", "sub/x", "sub\\x", "C:x", "", "."}) {
    auto saved = save_format_mapping(name, {{"Part Number", "A1"}});
    ASSERT_FALSE(saved.ok()) << name;
    EXPECT_EQ(saved.error().display(),
              std::string("The file name must be a plain name without folder or drive: ") + name);
    EXPECT_FALSE(read_format_mapping(name).ok()) << name;
  }
  // The file one folder up was not overwritten by the "../x" save.
  EXPECT_EQ(read_file(dir_ / "station" / "x.json"), "outside");

  // A substring name ends up bare in the data-source header: a comma or quote would shift columns.
  for (const char* substring : {"A,1", "A\"1", "A 1", "A-1", ":RUNNING_NUMBER:", "ก1"}) {
    // Every substring shown is refused, including the hyphen, the space and the non-ASCII letter.
    auto saved = save_format_mapping("A-23 Digits-Manual", {{"Part Number", substring}});
    ASSERT_FALSE(saved.ok()) << substring;
    EXPECT_EQ(saved.error().display(), std::string("BarTender Substring \"") + substring +
                                           "\" of Part Number may hold only letters, digits and "
                                           "\"_\"");
  }
  // No mapping file was created, because every save failed its check before writing.
  EXPECT_FALSE(fs::exists(config_ / "A-23 Digits-Manual.json"));
  // An empty substring is accepted, as are letters, digits and underscores.
  EXPECT_TRUE(check_mapping_names({{"Lot_No", "Lot_2"}, {"Shift", ""}}).ok());
}

}  // namespace
}  // namespace bryl
