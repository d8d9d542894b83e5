/*
 * Runs the records and share commands through the command driver in a temporary station folder and
 * checks their JSON answer lines. The fixture's call sends one named command with JSON arguments
 * under a fixed LOCALAPPDATA and computer name, and line parses one answer line by index. The
 * tests save, test and read the shared records location, refuse relative and Windows-style shared
 * paths while leaving the stored settings and the working folder untouched, and check the scan
 * warning settings and the Linux share commands when no tools are on PATH.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/test_support.h"

namespace bryl {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

class RecordsCommands : public ::testing::Test {
 protected:
  test::TempDir dir_;
  fs::path station_ = dir_ / "station";
  fs::path share_ = dir_ / "share";
  std::map<std::string, std::string> env_{{"LOCALAPPDATA", (dir_ / "local").string()},
                                          {"COMPUTERNAME", "ST-0500"}};

  // The default is an empty object, so commands with required keys answer with an invalid-args
  // error, as test_records_path does below.
  test::ProcessResult call(const std::string& name, const std::string& args = "{}") {
    return test::run_invoke(station_, name, args, env_);
  }
  // at(i) throws when there are fewer lines than expected, which fails the test instead of reading
  // past the end.
  static ordered_json line(const test::ProcessResult& r, std::size_t i) {
    return ordered_json::parse(r.lines.at(i));
  }
};

TEST_F(RecordsCommands, SaveTestAndReadTheRecordsLocation) {
  // A shared path of one space in shared mode is refused with a single line, and the message
  // points to the other two modes.
  auto refused =
      call("save_records_path_config", R"({"config":{"shared_path":" ","mode":"shared"}})");
  ASSERT_EQ(refused.lines.size(), 1u) << refused.out;
  EXPECT_EQ(line(refused, 0)["err"],
            "Enter a shared folder path, or choose Auto / Next to this program.");

  EXPECT_EQ(line(call("test_records_path"), 0)["err"],
            "invalid args `path` for command `test_records_path`: command test_records_path "
            "missing required key path");
  // The tested path ends with a slash, but the success message names share_ without it.
  EXPECT_EQ(line(call("test_records_path",
                      R"({"path":)" + test::json_quoted(share_.string() + "/") + "}"),
                 0)["ok"],
            "Shared folder is writable: " + share_.string());

  // Saving the same settings twice tells the page twice.
  const std::string beside = R"({"config":{"shared_path":)" + test::json_quoted(share_.string()) +
                             R"(,"mode":"beside_program"}})";
  // Each save in beside_program mode answers with two lines: a share-status-changed event saying
  // the share is unused, then ok with copied 0.
  for (int i = 0; i < 2; ++i) {
    auto saved = call("save_records_path_config", beside);
    ASSERT_EQ(saved.lines.size(), 2u) << saved.out;
    EXPECT_EQ(
        saved.lines[0],
        R"({"event":"share-status-changed","payload":{"configured":false,"online":false,)"
        R"("path":"","message":"Shared folder is not used (records next to this program)."}})");
    EXPECT_EQ(saved.lines[1], R"({"ok":{"copied":0,"source":"","message":"Share path saved."}})");
  }

  // With limit.json on the share, switching to auto copies it into the station's Configuration
  // folder: copied is 1 and the content matches.
  test::write_file(share_ / "Configuration" / "limit.json", "{}");
  auto pulled = call(
      "save_records_path_config",
      R"({"config":{"shared_path":)" + test::json_quoted(share_.string()) + R"(,"mode":"auto"}})");
  ASSERT_EQ(pulled.lines.size(), 2u) << pulled.out;
  EXPECT_EQ(line(pulled, 0)["payload"]["message"], "Shared folder is reachable.");
  EXPECT_EQ(line(pulled, 1)["ok"]["copied"], 1);
  EXPECT_EQ(test::read_file(station_ / "Configuration" / "limit.json"), "{}");

  // After the auto save, the station reports that it uses the share, under the computer name from
  // env_.
  auto info = line(call("get_records_path_config"), 0)["ok"];
  EXPECT_EQ(info["using_shared"], true);
  EXPECT_EQ(info["pc_name"], "ST-0500");
  EXPECT_EQ(info["status"], "Using separate shared folder: " + share_.string());
  EXPECT_EQ(line(call("check_share_status"), 0)["ok"]["online"], true);
}

// The command driver starts in this folder, where a relative path would land.
class InFolder {
 public:
  // Keeps the previous working folder, and the destructor restores it, so later tests start where
  // they would have.
  explicit InFolder(const fs::path& folder) : old_(fs::current_path()) {
    fs::create_directories(folder);
    fs::current_path(folder);
  }
  ~InFolder() { fs::current_path(old_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  fs::path old_;
};

// Marked maybe_unused because its only caller sits inside #ifndef _WIN32.
[[maybe_unused]] std::string windows_path_refusal(const std::string& path) {
  return path +
         " is a Windows path, which this PC cannot open. Map the share under \"Map network share "
         "(Linux)\" and give the Linux folder it is mounted at (/mnt/bryl-share unless another "
         "was chosen).";
}

TEST_F(RecordsCommands, ASharedPathThatIsNotAbsoluteIsRefusedAndNothingIsCreated) {
  const fs::path started_in = dir_ / "started" / "here";
  InFolder in_folder(started_in);
  const std::string stored =
      R"({"shared_path":)" + test::json_quoted(share_.string()) + R"(,"mode":"shared_folder"})";
  // A valid setting is stored first; every refused save and test must leave it byte for byte.
  test::write_file(station_ / "Configuration" / "records_path.json", stored);
  struct Case {
    std::string path;
    std::string error;
  };
  std::vector<Case> cases = {
      {"../rel", "Shared folder path must be a full path, not relative: ../rel"},
      {"records", "Shared folder path must be a full path, not relative: records"},
  };
#ifndef _WIN32
  // A Windows station's paths: on Windows they are absolute and stay accepted.
  for (const char* path : {"C:\\x", "C:/x", "\\\\server\\share\\x", "X:\\"}) {
    // "X:\\" is expected back as "X:" without its trailing backslash; the other paths appear
    // unchanged.
    const std::string cleaned = std::string(path) == "X:\\" ? "X:" : path;
    cases.push_back({path, windows_path_refusal(cleaned)});
  }
#endif
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Every mode is tried, beside_program included, so the path is checked even where the share
    // would go unused. The error is read from the last line because a save may emit an event
    // first.
    for (const char* mode : {"shared_folder", "auto", "beside_program"}) {
      auto saved = call("save_records_path_config", R"({"config":{"shared_path":)" +
                                                        test::json_quoted(c.path) + R"(,"mode":")" +
                                                        mode + R"("}})");
      ASSERT_FALSE(saved.lines.empty());
      EXPECT_EQ(line(saved, saved.lines.size() - 1)["err"], c.error) << mode << ": " << saved.out;
    }
    auto tested = call("test_records_path", R"({"path":)" + test::json_quoted(c.path) + "}");
    EXPECT_EQ(line(tested, 0)["err"], c.error);
  }
  // Nothing was created: the setting is unchanged, the starting folder stays empty, and no rel
  // folder appeared beside it, where "../rel" would resolve.
  EXPECT_EQ(test::read_file(station_ / "Configuration" / "records_path.json"), stored);
  EXPECT_TRUE(fs::is_empty(started_in));
  EXPECT_FALSE(fs::exists(dir_ / "started" / "rel"));
}

TEST_F(RecordsCommands, AStoredRelativeSharedPathIsUnreachable) {
  const fs::path started_in = dir_ / "started";
  InFolder in_folder(started_in);
  test::write_file(station_ / "Configuration" / "records_path.json",
                   R"({"shared_path":"share/x","mode":"shared_folder"})");
  // A relative path already on disk is not refused when read. It is reported as configured but
  // offline, and the message carries the same wording as the save refusal.
  auto status = line(call("check_share_status"), 0)["ok"];
  EXPECT_EQ(status, ordered_json::parse(R"({"configured":true,"online":false,"path":"share/x",)"
                                        R"("message":"Shared folder is unreachable. Shared )"
                                        R"(folder path must be a full path, not relative: )"
                                        R"(share/x"})"));
  auto info = line(call("get_records_path_config"), 0)["ok"];
  EXPECT_EQ(info["using_shared"], false);
  EXPECT_EQ(info["status"],
            "Shared folder is unreachable (share/x). New 0390 files stay on this "
            "PC until the share is back.");
  // Neither command created share/x under the working folder.
  EXPECT_TRUE(fs::is_empty(started_in));
}

// The default sound is triple_beep with no custom path, and saving takes a two-item array of
// preset and path. A null plc_alert is refused for its type even though order also has the wrong
// count; six order items are required.
TEST_F(RecordsCommands, ScanWarningSettings) {
  EXPECT_EQ(line(call("get_scanned_warn_sound"), 0)["ok"],
            ordered_json::parse(R"({"preset":"triple_beep","custom_path":""})"));
  EXPECT_EQ(line(call("save_scanned_warn_sound", R"({"config":["chime",""]})"), 0),
            ordered_json::parse(R"({"ok":null})"));
  EXPECT_EQ(line(call("get_scanned_warn_sound"), 0)["ok"]["preset"], "chime");
  EXPECT_EQ(line(call("save_scanned_warn_criteria", R"({"config":{"order":[],"plc_alert":null}})"),
                 0)["err"],
            "invalid args `config` for command `save_scanned_warn_criteria`: invalid type: null, "
            "expected a map");
  EXPECT_EQ(line(call("save_scanned_warn_criteria", R"({"config":{"order":["a"]}})"), 0)["err"],
            "Scan warning criteria must contain exactly 6 items");
}

TEST_F(RecordsCommands, LinuxShareCommandsWithoutTheTools) {
#ifdef _WIN32
  GTEST_SKIP() << "expected: the Linux share commands have fixed answers on Windows, compared "
                  "with the Linux driver's by the Windows suite";
#endif
  // PATH names an empty folder, so no external tool can be found. Status still reports support but
  // no pkexec, and map_linux_share needs url before failing on the missing pkexec.
  env_["PATH"] = (dir_ / "empty").string();
  fs::create_directories(dir_ / "empty");
  auto status = line(call("get_linux_share_status"), 0)["ok"];
  EXPECT_EQ(status["supported"], true);
  EXPECT_EQ(status["pkexec_available"], false);
  EXPECT_EQ(line(call("map_linux_share", R"({"request":{}})"), 0)["err"],
            "invalid args `request` for command `map_linux_share`: missing field `url`");
  EXPECT_EQ(
      line(call("map_linux_share", R"({"request":{"url":"smb://fs01/BRYL","username":"op"}})"),
           0)["err"],
      "pkexec (polkit) was not found, so the share cannot be connected. Install it with: "
      "sudo apt install policykit-1");
}

}  // namespace
}  // namespace bryl
