/*
 * Tests the settings copy service: which file names each ConfigCopyMode takes,
 * copy_file_if_newer's size and time rule, and finding a settings folder on a share. It also
 * covers the pull after the records path is saved, the periodic copy between the program folder
 * and the local cache, and the background task that logs failures and keeps running. The fixture
 * makes an empty program file under dir_/station and points APPIMAGE at it, so Configuration, the
 * label format folder and log_error.txt are checked beside it. LOCALAPPDATA makes the cache
 * dir_/local/BRYL. point_records_at writes records_path.json, which is how the service is given
 * the share.
 */
#include <gtest/gtest.h>

#include <thread>

#include "lib/answer.h"
#include "runtime/runtime.h"
#include "services/settings/config_copy.h"
#include "support/test_support.h"

namespace bryl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::read_file;
using test::ScopedEnv;
using test::write_file;

class ConfigCopy : public ::testing::Test {
 protected:
  test::TempDir dir_;
  fs::path program_ = dir_ / "station" / "bryl";
  fs::path program_config_ = dir_ / "station" / "Configuration";
  fs::path program_format_ = dir_ / "station" / "BarTender_Format";
  fs::path cache_config_ = dir_ / "local" / "BRYL" / "Configuration";
  fs::path cache_format_ = dir_ / "local" / "BRYL" / "BarTender_Format";
  fs::path share_ = dir_ / "share";
  fs::path share_config_ = dir_ / "share" / "Configuration";
  void SetUp() override { write_file(program_, ""); }
  // The ScopedEnv members are initialised in declaration order after the paths above, so each one
  // copies a path that is already set.
  ScopedEnv appimage_{"APPIMAGE", program_.string()};
  ScopedEnv local_{"LOCALAPPDATA", (dir_ / "local").string()};
  ScopedEnv pc_{"COMPUTERNAME", "ST-1"};

  // Writes records_path.json into the program's Configuration folder, with the path JSON-quoted
  // and the given mode.
  void point_records_at(const fs::path& path, const std::string& mode = "auto") {
    write_file(
        program_config_ / "records_path.json",
        "{\"shared_path\":" + test::json_quoted(path.string()) + ",\"mode\":\"" + mode + "\"}");
  }
  // Reads the error log beside the program, which the service appends to.
  std::string log() const { return read_file(dir_ / "station" / "log_error.txt"); }
};

TEST_F(ConfigCopy, ModesTakeTheirFiles) {
  struct Case {
    const char* name;
    bool settings, known, all;
  };
  // Columns give the expected answer for SettingsFiles, KnownShared and AllFiles. Names match
  // ignoring case, a dot file is never taken, records_path.json is a settings file but is not
  // taken by the other two modes, and a label file goes only with AllFiles.
  const Case cases[] = {
      {"db.json", true, false, true},
      {"db.key", true, false, true},
      {".settings.json", false, false, false},
      {"records_path.json", true, false, false},
      {"Records_Path.JSON", true, false, false},
      {"TB_MATER_DATA.JSON", true, true, true},
      {"scanned_warn_criteria.json", true, true, true},
      {"scanned_warn_sound.json", true, false, true},
      {"X Digits.json", true, true, true},
      {"custom_digits.json", true, false, true},
      {"BarTender_Format_99.csv", true, true, true},
      {"label.btw", false, false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(config_copy_takes(ConfigCopyMode::SettingsFiles, c.name), c.settings) << c.name;
    EXPECT_EQ(config_copy_takes(ConfigCopyMode::KnownShared, c.name), c.known) << c.name;
    EXPECT_EQ(config_copy_takes(ConfigCopyMode::AllFiles, c.name), c.all) << c.name;
  }
}

TEST_F(ConfigCopy, NewerOnlyBySizeAndTime) {
  write_file(dir_ / "a" / "f", "12345");
  // The destination folder b/sub does not exist yet, so the copy must create it.
  ASSERT_TRUE(*copy_file_if_newer(dir_ / "a" / "f", dir_ / "b" / "sub" / "f"));
  EXPECT_EQ(read_file(dir_ / "b" / "sub" / "f"), "12345");
  EXPECT_FALSE(*copy_file_if_newer(dir_ / "a" / "f", dir_ / "b" / "sub" / "f"));
  // Source and destination are one file spelled two ways, so nothing is copied.
  EXPECT_FALSE(*copy_file_if_newer(dir_ / "a" / "f", dir_ / "a" / "." / "f"));
  // A destination of another size is replaced even when it is newer.
  write_file(dir_ / "b" / "sub" / "f", "newer but longer");
  ASSERT_TRUE(*copy_file_if_newer(dir_ / "a" / "f", dir_ / "b" / "sub" / "f"));
  EXPECT_EQ(read_file(dir_ / "b" / "sub" / "f"), "12345");
  // A missing source fails with the copy text.
  auto failed = copy_file_if_newer(dir_ / "a" / "missing", dir_ / "b" / "m");
  // rfind at position 0 checks only that the message starts with Copy, the source, an arrow and
  // the destination, since the error text after them is not fixed.
  EXPECT_EQ(failed.error().display().rfind("Copy " + (dir_ / "a" / "missing").string() +
                                               " \u2192 " + (dir_ / "b" / "m").string() + ": ",
                                           0),
            0u);
}

TEST_F(ConfigCopy, FindsTheSharedSettingsFolder) {
  // While share_ has no Configuration folder, nothing is found.
  EXPECT_EQ(find_config_folder(share_), std::nullopt);
  fs::create_directories(share_config_);
  EXPECT_EQ(find_config_folder(share_), share_config_);
  fs::create_directories(dir_ / "other" / "configuration");
  // A folder that is itself named configuration, in lowercase, is returned as it is.
  EXPECT_EQ(find_config_folder(dir_ / "other" / "configuration"), dir_ / "other" / "configuration");
  write_file(dir_ / "flat" / "limit.json", "{}");
  // A folder holding a .json file counts as the settings folder even without a Configuration
  // child, while one with only a text file does not.
  EXPECT_EQ(find_config_folder(dir_ / "flat"), dir_ / "flat");
  write_file(dir_ / "plain" / "notes.txt", "");
  EXPECT_EQ(find_config_folder(dir_ / "plain"), std::nullopt);
}

TEST_F(ConfigCopy, PullAfterSavingTheRecordsPath) {
  // In beside_program mode the pull copies nothing and reports no source, even though share_ does
  // not exist yet.
  point_records_at(share_, "beside_program");
  EXPECT_EQ(*pull_config_from_share(), (ConfigCopyResult{0, "", "Share path saved."}));
  point_records_at(share_);
  fs::create_directories(share_);
  // In auto mode, with the share present but no settings folder in it, the pull fails and names
  // both places it looked.
  EXPECT_EQ(pull_config_from_share().error().display(),
            "Share path saved, but no Configuration folder was found at " + share_.string() +
                " or " + share_.string() + "/Configuration. Check the shared folder path.");

  write_file(share_config_ / "db.json", "{\"shared\":1}");
  write_file(share_config_ / "db.key", "line key");
  write_file(share_config_ / "TB_MATER_DATA.JSON", "[1,2,3]");
  write_file(share_config_ / "records_path.json", "{\"mode\":\"beside\"}");
  write_file(share_config_ / ".hidden", "x");
  write_file(share_ / "BarTender_Format" / "a.btw", "label");
  // The station holds a lowercase copy of the master data, which the share's upper-case file must
  // replace under the station's spelling.
  write_file(program_config_ / "tb_mater_data.json", "[1]");
  auto result = pull_config_from_share();
  ASSERT_TRUE(result.ok()) << result.error().display();
  // db.json with its key, and the known master-data cache (replaced; names compared ignoring
  // case); never a dot file or the records location.
  EXPECT_EQ(result->copied, 3u);
  EXPECT_EQ(result->source, share_config_.string());
  EXPECT_EQ(result->message,
            "Share path saved. Copied 3 setting file(s) from " + share_config_.string() + ".");
  EXPECT_EQ(read_file(program_config_ / "db.json"), "{\"shared\":1}");
  EXPECT_EQ(read_file(program_config_ / "db.key"), "line key");
  // The key is also placed in the local cache, not only in the program folder.
  EXPECT_EQ(read_file(cache_config_ / "db.key"), "line key");
  EXPECT_EQ(read_file(program_config_ / "tb_mater_data.json"), "[1,2,3]");
#ifndef _WIN32
  // On Windows the two names are one file.
  EXPECT_FALSE(fs::exists(program_config_ / "TB_MATER_DATA.JSON"));
#endif
  EXPECT_FALSE(fs::exists(program_config_ / ".hidden"));
  // The station's own records_path.json, written by point_records_at, is not replaced by the
  // share's.
  EXPECT_NE(read_file(program_config_ / "records_path.json"), "{\"mode\":\"beside\"}");
  // Label files from the share's format folder reach the program's format folder but are not in
  // the count of three.
  EXPECT_EQ(read_file(program_format_ / "a.btw"), "label");
  EXPECT_NE(log().find("Pulled 3 Configuration file(s) from " + share_config_.string()),
            std::string::npos);

  // An edited station db.json stays; only known shared files follow the share.
  write_file(program_config_ / "db.json", "{\"edited\":true}");
  auto again = pull_config_from_share();
  // The master data already matches the share, and db.json is not among the files that follow it,
  // so the second pull copies nothing.
  EXPECT_EQ(again->copied, 0u);
  EXPECT_EQ(read_file(program_config_ / "db.json"), "{\"edited\":true}");
}

TEST_F(ConfigCopy, PeriodicRunFillsTheCacheAndRestoresTheProgramFolder) {
  write_file(program_config_ / "plc_config.json", "{}");
  write_file(program_config_ / "records_path.json", "{}");
  write_file(program_config_ / "notes.txt", "not a settings file");
  write_file(program_format_ / "label.btw", "L");
  write_file(cache_config_ / "keyence_ip.json", "{\"from\":\"cache\"}");
  // The first run copies settings-type files from the program folder into the cache, skips
  // notes.txt, and copies the cache-only keyence_ip.json back to the program folder.
  ASSERT_TRUE(local_config_copy().ok());
  EXPECT_EQ(read_file(cache_config_ / "plc_config.json"), "{}");
  EXPECT_EQ(read_file(cache_config_ / "records_path.json"), "{}");
  EXPECT_FALSE(fs::exists(cache_config_ / "notes.txt"));
  EXPECT_EQ(read_file(cache_format_ / "label.btw"), "L");
  EXPECT_EQ(read_file(program_config_ / "keyence_ip.json"), "{\"from\":\"cache\"}");

  // The share's scan-warning order follows the share; its other files come only when missing.
  write_file(share_config_ / "scanned_warn_criteria.json", "{\"order\":[]}");
  write_file(share_config_ / "plc_config.json", "{\"share\":1}");
  // Pointing the records path at the share brings the share's files into the periodic run.
  point_records_at(share_);
  ASSERT_TRUE(local_config_copy().ok());
  EXPECT_EQ(read_file(program_config_ / "scanned_warn_criteria.json"), "{\"order\":[]}");
  // plc_config.json already exists in the program folder, so the share's version does not replace
  // it.
  EXPECT_EQ(read_file(program_config_ / "plc_config.json"), "{}");

  // Label formats come back from the cache into an empty program folder.
  fs::remove_all(program_format_);
  ASSERT_TRUE(local_config_copy().ok());
  EXPECT_EQ(read_file(program_format_ / "label.btw"), "L");
}

TEST_F(ConfigCopy, TaskLogsEveryFailedRunAndGoesOn) {
  // Takes away the cache location, so every run of the task fails with the same message.
  test::NoLocalAppData no_cache;
  auto stop = std::make_shared<std::atomic<bool>>(false);
  {
    Runtime runtime(1, 2);
    // A 10ms interval lets the loop run many times within the wait below.
    runtime.spawn(config_copy_task(runtime.blocking_pool(), 10ms, stop));
    // Polls the log up to 400 times, 5ms apart, until the failure message has appeared at least
    // twice.
    for (int i = 0; i < 400; ++i) {
      std::size_t count = 0, pos = 0;
      const std::string text = log();
      while ((pos = text.find("Config/BarTender local copy: LOCALAPPDATA is not set", pos)) !=
             std::string::npos) {
        ++count;
        ++pos;
      }
      if (count >= 2) break;
      std::this_thread::sleep_for(5ms);
    }
    stop->store(true);
  }
  const std::string text = log();
  EXPECT_NE(text.find("] Config/BarTender local copy: LOCALAPPDATA is not set\n"),
            std::string::npos);
  // A newline followed by [ means another log line came after a failure line, so the loop went on
  // after the failed run.
  EXPECT_NE(text.find("local copy: LOCALAPPDATA is not set\n["), std::string::npos)
      << "the loop went on after a failed run";
}

}  // namespace
}  // namespace bryl
