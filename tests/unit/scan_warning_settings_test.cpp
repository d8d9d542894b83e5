/*
 * Tests that load and store the scan warning settings: a criteria record (the order of six checks,
 * PLC alert switches and a trigger-mismatch switch) and a sound record (a preset and a custom
 * path). Both are JSON files in the Configuration folder beside the program. The fixture points
 * APPIMAGE at an empty file under a temp dir, so the program folder is dir/station, and points
 * LOCALAPPDATA at dir/local. The tests cover defaults when no file exists, order checks, pretty
 * writing, refused saves that leave files untouched, and the exact texts for malformed files.
 */
#include <gtest/gtest.h>

#include "lib/answer.h"
#include "services/settings/scan_warning_settings.h"
#include "support/test_support.h"

namespace bryl {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;

// Members are built in declaration order, so dir_ exists before the paths that are built from it.
class ScanWarning : public ::testing::Test {
 protected:
  test::TempDir dir_;
  fs::path program_ = dir_ / "station" / "bryl";
  fs::path config_ = dir_ / "station" / "Configuration";
  // The program file must exist for APPIMAGE to be followed; the settings-folder tests show that a
  // missing path is ignored.
  void SetUp() override { test::write_file(program_, ""); }
  ScopedEnv appimage_{"APPIMAGE", program_.string()};
  ScopedEnv local_{"LOCALAPPDATA", (dir_ / "local").string()};
};

TEST_F(ScanWarning, DefaultsWithoutFiles) {
  // Defaults: the six criteria in their fixed order, no PLC alert switches, and the mismatch
  // switch on.
  EXPECT_EQ(dump_compact(encode_value(*load_warn_criteria())),
            "{\"order\":[\"invalid_character\",\"duplicate_qr_code\",\"angle_failed\","
            "\"digits_exceed\",\"exposure_time_failed\",\"barcode_validation\"],\"plc_alert\":{},"
            "\"plc_alert_trigger_mismatch\":true}");
  EXPECT_EQ(dump_compact(encode_value(*load_warn_sound())),
            "{\"preset\":\"triple_beep\",\"custom_path\":\"\"}");
}

TEST_F(ScanWarning, OrderValidation) {
  using V = std::vector<std::string>;
  // Variants of the known list: five drops the last item, twice swaps the sixth item for a repeat,
  // and cased changes only letter case.
  const V good(kWarnCriteria.begin(), kWarnCriteria.end());
  V five(good.begin(), good.end() - 1);
  V twice = good;
  twice[5] = "angle_failed";
  V cased = good;
  cased[2] = "Angle_Failed";
  // Names match case-sensitively. An unknown name is reported by name, while a repeat of a known
  // name gets the general message, since the count is still six.
  EXPECT_TRUE(validate_warn_order(good).ok());
  EXPECT_EQ(validate_warn_order(five).error().display(),
            "Scan warning criteria must contain exactly 6 items");
  EXPECT_EQ(validate_warn_order(twice).error().display(),
            "Scan warning criteria must not contain duplicates or unknown items");
  EXPECT_EQ(validate_warn_order(cased).error().display(),
            "Unknown scan warning criterion: Angle_Failed");
}

TEST_F(ScanWarning, StoreDropsUnknownSwitchesAndWritesPretty) {
  ScannedWarnCriteria c;
  // old_check is not a known criterion, so storing drops it; loading the file back gives only
  // angle_failed.
  c.plc_alert.by_name = {{"angle_failed", true}, {"old_check", true}};
  c.plc_alert_trigger_mismatch = false;
  ASSERT_TRUE(store_warn_criteria(c).ok());
  const std::string text = test::read_file(config_ / "scanned_warn_criteria.json");
  // The file is written with two-space indents and no final newline, and order comes first.
  EXPECT_EQ(text.rfind("{\n  \"order\": [\n    \"invalid_character\",\n", 0), 0u);
  EXPECT_EQ(text.find("old_check"), std::string::npos);
  EXPECT_NE(text.find("\"plc_alert\": {\n    \"angle_failed\": true\n  },"), std::string::npos);
  EXPECT_TRUE(text.ends_with("\"plc_alert_trigger_mismatch\": false\n}"));
  auto back = load_warn_criteria();
  EXPECT_EQ(back->plc_alert.by_name, (std::map<std::string, bool>{{"angle_failed", true}}));

  // A refused save leaves the file as it was.
  c.order.pop_back();
  EXPECT_FALSE(store_warn_criteria(c).ok());
  EXPECT_EQ(test::read_file(config_ / "scanned_warn_criteria.json"), text);
}

TEST_F(ScanWarning, FilesThatAreNotRecords) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Two hundred nested arrays; the parser gives up at column 129, long before the innermost
  // bracket.
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  // An empty file, a cut-off record, missing and repeated fields, a null map and a leading
  // byte-order mark are all refused with line and column. The "[]" row shows that a record may
  // also be given as an array of its fields.
  const Case cases[] = {
      {"", "JSON error: EOF while parsing a value at line 1 column 0"},
      {"{\"order\":", "JSON error: EOF while parsing a value at line 1 column 9"},
      {"[]",
       "JSON error: invalid length 0, expected struct ScannedWarnCriteria with 3 elements at "
       "line 1 column 2"},
      {"{}", "JSON error: missing field `order` at line 1 column 2"},
      {"{\"order\":[],\"order\":[]}", "JSON error: duplicate field `order` at line 1 column 19"},
      {"{\"order\":[], \"plc_alert\":null}",
       "JSON error: invalid type: null, expected a map at line 1 column 29"},
      {deep, "JSON error: recursion limit exceeded at line 1 column 129"},
      {"\xEF\xBB\xBF{}", "JSON error: expected value at line 1 column 1"},
  };
  for (const Case& c : cases) {
    test::write_file(config_ / "scanned_warn_criteria.json", c.text);
    auto loaded = load_warn_criteria();
    ASSERT_FALSE(loaded.ok()) << c.text;
    EXPECT_EQ(loaded.error().display(), c.error) << c.text;
  }
  // Bytes that are not UTF-8 make the program copy unreadable; with no cache copy either, the
  // error names the program path.
  test::write_file(config_ / "scanned_warn_criteria.json", "\xff\xfe{}");
  EXPECT_EQ(load_warn_criteria().error().display(),
            "Could not read scanned_warn_criteria.json at " +
                (config_ / "scanned_warn_criteria.json").string() + " (local cache also failed)");
  // A file without the mismatch switch: true.
  test::write_file(config_ / "scanned_warn_criteria.json",
                   "[[\"invalid_character\",\"duplicate_qr_code\",\"angle_failed\","
                   "\"digits_exceed\",\"exposure_time_failed\",\"barcode_validation\"]]");
  EXPECT_TRUE(load_warn_criteria()->plc_alert_trigger_mismatch);
}

TEST_F(ScanWarning, SoundValidation) {
  // A path of blanks counts as missing, and preset names are case-sensitive.
  EXPECT_EQ(store_warn_sound({"custom", "   "}).error().display(),
            "Custom sound file path is required when preset is custom");
  EXPECT_EQ(store_warn_sound({"Beep", ""}).error().display(),
            "Unknown scan warning sound preset: Beep");
  // Neither refused save has created the file.
  EXPECT_FALSE(fs::exists(config_ / "scanned_warn_sound.json"));
  ASSERT_TRUE(store_warn_sound({"custom", "/tmp/a.wav"}).ok());
  EXPECT_EQ(test::read_file(config_ / "scanned_warn_sound.json"),
            "{\n  \"preset\": \"custom\",\n  \"custom_path\": \"/tmp/a.wav\"\n}");
  // Loading checks the preset just as storing does.
  test::write_file(config_ / "scanned_warn_sound.json",
                   "{\"preset\":\"loud\",\"custom_path\":\"\"}");
  EXPECT_EQ(load_warn_sound().error().display(), "Unknown scan warning sound preset: loud");
}

}  // namespace
}  // namespace bryl
