// The apply against the update-server stand-in: the refusals before anything is written, the
// size floor, the signature check, the download failures, and the files each case leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "integration/update_standin.h"
#include "services/update/update_apply.h"

namespace bryl {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh temporary folder: root holds what the server serves, keys holds the
// release key pair, and station holds a fake program "bryl". log_, started_ and started_paths_
// record what apply_update reports and which replace script it asked to start.
class UpdateApplyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "root");
    fs::create_directories(dir_ / "keys");
    fs::create_directories(station_);
    test::write_file(program_, "old program");
    // These permissions are what bryl.new must copy in the successful case, where the two
    // permission sets are compared.
    fs::permissions(program_, fs::perms::owner_all | fs::perms::group_read);
    // start returns an empty string on success. The ASSERT ends the test before any apply runs
    // against a server that is not listening.
    const std::string failure = server_.start();
    ASSERT_TRUE(failure.empty()) << failure;
  }

  // Builds the options each test starts from. The running version 0.3.3 is one below the 0.3.4
  // that publish announces. start_script only records the script and its paths and returns ok, so
  // a successful apply never replaces the program, and its "old program" text stays readable
  // afterwards.
  UpdateApplyOptions options() {
    UpdateApplyOptions o;
    o.check.running_version = "0.3.3";
    o.check.endpoint = server_.base_url();
    // The captured this lets log_ collect the lines in the order apply_update emits them, which
    // logged() then searches.
    o.check.log = [this](std::string_view line) { log_.emplace_back(line); };
    o.release_public_key_pem = key_.public_pem;
    o.download_timeout = std::chrono::seconds(20);
    o.program_path = [this]() -> Result<fs::path> { return program_; };
    o.start_script = [this](const fs::path& script, const platform::ReplacePaths& paths) {
      started_.push_back(script);
      started_paths_.push_back(paths);
      return ok_status();
    };
    return o;
  }

  // Matches the path that publish serves the release bytes under, so the download logged for the
  // apply can be compared against this address.
  std::string release_url() const { return server_.base_url() + "/BRYL/bryl-next"; }

  // version.json for 0.3.4 pointing at the release file, with this signature value (none: the
  // key is left out).
  void publish(const std::string& bytes, const std::optional<std::string>& signature) {
    // Both files are rewritten on each call, so every table case below replaces what the case
    // before it published.
    server_.serve("BRYL/bryl-next", bytes);
    std::string json = R"({"version":"0.3.4","url":")" + release_url() + "\"";
    // With nullopt the key is left out entirely rather than sent empty, which gives the "carries
    // no signature" refusal.
    if (signature) json += R"(,"signature":")" + *signature + "\"";
    server_.serve("BRYL/version.json", json + "}");
  }

  // Looks only in the station folder, where apply_update writes bryl.new, the archive folder and
  // the script.
  bool has(const std::string& name) const { return fs::exists(station_ / name); }

  bool logged(const std::string& line) const {
    return std::find(log_.begin(), log_.end(), line) != log_.end();
  }

  // Declared first because the members after it are built from it: C++ initialises members in
  // declaration order.
  test::TempDir dir_;
  fs::path station_ = dir_ / "station";
  fs::path program_ = station_ / "bryl";
  test::UpdateStandIn server_{dir_ / "root"};
  // A fresh ed25519 pair per test. Its public PEM goes into the options, and sign() produces the
  // signature values for version.json.
  test::TestReleaseKey key_{dir_ / "keys"};
  std::vector<std::string> log_;
  std::vector<fs::path> started_;
  std::vector<platform::ReplacePaths> started_paths_;
};

TEST_F(UpdateApplyTest, NothingNewerIsRejectedAndNothingDownloaded) {
  // The running version 0.3.3 is equal, not newer. No release file is served at all, so the
  // refusal has to come before any download.
  server_.serve("BRYL/version.json", R"({"version":"0.3.3"})");
  auto result = apply_update(options());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().display(), "Already up to date (v0.3.3).");
  EXPECT_EQ(log_,
            std::vector<std::string>{"Updater apply: rejected — Already up to date (v0.3.3)."});
  EXPECT_FALSE(has("bryl.new"));
}

// The published release is valid and correctly signed, so both refusals come from the program path
// alone. The empty log at the end shows that these refusals, unlike the up-to-date one, write no
// log line.
TEST_F(UpdateApplyTest, RefusesSystemInstallsAndUnwritableFolders) {
  publish(std::string(1'000'000, 'x'), key_.sign(std::string(1'000'000, 'x')));
  auto o = options();
  o.program_path = []() -> Result<fs::path> { return fs::path("/usr/bin/bryl"); };
  auto system = apply_update(o);
  ASSERT_FALSE(system.ok());
  EXPECT_EQ(system.error().display(),
            "Auto-update cannot replace a system install (/usr, /opt, /bin). Run BRYL from a user "
            "folder such as ~/Velnor.");

  // A folder below a regular file cannot be written, even by root.
  test::write_file(dir_ / "plain-file", "x");
  // The parent of this path is a regular file, and the message names that parent rather than the
  // program path.
  const fs::path blocked = dir_ / "plain-file" / "bryl";
  o.program_path = [blocked]() -> Result<fs::path> { return blocked; };
  auto unwritable = apply_update(o);
  ASSERT_FALSE(unwritable.ok());
  EXPECT_EQ(unwritable.error().display(), "Cannot write beside the running app (" +
                                              (dir_ / "plain-file").string() +
                                              "). Run BRYL from a user-writable folder such as "
                                              "~/Velnor.");
  EXPECT_TRUE(log_.empty());
  EXPECT_TRUE(started_.empty());
}

// The cases run in order on one fixture. The one success is last, so the files it leaves cannot
// satisfy the has() checks of the failures before it.
TEST_F(UpdateApplyTest, SizeFloorAndSignatureDecideWhatStays) {
  // 999,999 bytes is one below the floor and 1,000,000 is accepted, so the floor itself counts as
  // large enough.
  const std::string small(999'999, 's');
  const std::string exact(1'000'000, 'e');
  // Valid base64 that decodes to 32 bytes, half the 64 an ed25519 signature needs.
  const std::string short_signature = platform::base64_encode(std::string(32, 'k'));
  struct Case {
    std::string name;
    std::string bytes;
    std::optional<std::string> signature;
    std::string error;  // empty: applied
  };
  // The 999,999-byte case carries a correct signature of its own bytes, so only the size refuses
  // it. "signature of other bytes" is well formed but signs small instead of exact.
  const std::vector<Case> cases = {
      {"999,999 bytes", small, key_.sign(small),
       "Downloaded file looks invalid (999999 bytes). Check server file."},
      {"no signature", exact, std::nullopt,
       "The downloaded file failed verification (the release carries no signature) and was "
       "deleted."},
      {"signature of other bytes", exact, key_.sign(small),
       "The downloaded file failed verification (the signature does not match the file) and was "
       "deleted."},
      {"not base64", exact, std::string("not*base64!"),
       "The downloaded file failed verification (the signature is not base64) and was deleted."},
      {"32-byte signature", exact, short_signature,
       "The downloaded file failed verification (the signature is 32 bytes, not 64) and was "
       "deleted."},
      {"1,000,000 bytes, good signature", exact, key_.sign(exact), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    publish(c.bytes, c.signature);
    auto result = apply_update(options());
    if (!c.error.empty()) {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error().display(), c.error);
      EXPECT_FALSE(has("bryl.new"));
      // A refused download leaves neither an archive folder nor a replace script, and starts
      // nothing.
      EXPECT_FALSE(has("Version_0.3.3"));
      EXPECT_FALSE(has("_bryl_apply_update.sh"));
      EXPECT_TRUE(started_.empty());
      EXPECT_EQ(test::read_file(program_), "old program");
      continue;
    }
    ASSERT_TRUE(result.ok()) << result.error().display();
    EXPECT_EQ(result.value().message,
              "Downloaded v0.3.4. App will restart and archive the old file to Version_0.3.3.");
    EXPECT_EQ(test::read_file(station_ / "bryl.new"), exact);
    // The new file takes the old program's permissions, including the owner_all/group_read set in
    // SetUp.
    EXPECT_EQ(fs::status(station_ / "bryl.new").permissions(), fs::status(program_).permissions());
    // The archive folder is created but stays empty. The old file is only moved by the script, to
    // the archived_file path Version_0.3.3/bryl that is checked below.
    EXPECT_TRUE(fs::is_directory(station_ / "Version_0.3.3"));
    EXPECT_TRUE(fs::is_empty(station_ / "Version_0.3.3"));
    const std::string script = test::read_file(station_ / "_bryl_apply_update.sh");
    // rfind with position 0 only matches at the start, so this is a starts-with test for the shell
    // line.
    EXPECT_EQ(script.rfind("#!/bin/sh\n", 0), 0u);
    // The script names no path of this station: they arrive as its arguments.
    EXPECT_EQ(script.find(station_.string()), std::string::npos);
    ASSERT_EQ(started_.size(), 1u);
    EXPECT_EQ(started_[0], station_ / "_bryl_apply_update.sh");
    EXPECT_EQ(started_paths_[0].target, program_);
    EXPECT_EQ(started_paths_[0].new_file, station_ / "bryl.new");
    EXPECT_EQ(started_paths_[0].archived_file, station_ / "Version_0.3.3" / "bryl");
    EXPECT_EQ(started_paths_[0].start_file, program_);
    EXPECT_EQ(test::read_file(program_), "old program");
    EXPECT_TRUE(logged("Updater: downloading " + release_url() + " -> " +
                       (station_ / "bryl.new").string()));
    EXPECT_TRUE(logged("Updater: scheduled replace. Current v0.3.3 -> v0.3.4, archive " +
                       (station_ / "Version_0.3.3").string()));
  }
}

// Writing "404" into bryl-next.status makes the server answer that status for bryl-next. The log
// line repeats the returned error text after its prefix.
TEST_F(UpdateApplyTest, DownloadFailuresAreLoggedAndLeaveNoFile) {
  const std::string bytes(1'200'000, 'd');
  publish(bytes, key_.sign(bytes));
  server_.serve("BRYL/bryl-next.status", "404");
  auto missing = apply_update(options());
  ASSERT_FALSE(missing.ok());
  const std::string text = "Download HTTP 404 Not Found from " + release_url();
  EXPECT_EQ(missing.error().display(), text);
  EXPECT_TRUE(logged("Updater apply: download failed — " + text));
  EXPECT_FALSE(has("bryl.new"));

  // The status file is removed so the second request gets the body, which the truncate file then
  // cuts short.
  server_.remove("BRYL/bryl-next.status");
  server_.serve("BRYL/bryl-next.truncate", "");
  auto half = apply_update(options());
  ASSERT_FALSE(half.ok());
  EXPECT_EQ(half.error().display().rfind("Download read failed: ", 0), 0u)
      << half.error().display();
  EXPECT_FALSE(has("bryl.new"));
  EXPECT_TRUE(started_.empty());
  // Only the temporary file of the download was ever written, and it is gone.
  std::vector<std::string> left;
  // Only the original program remains, so the half-written download left nothing behind.
  for (const auto& e : fs::directory_iterator(station_)) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"bryl"});
}

// Everything written before the script is started stays in place, and the start_script error is
// returned unchanged.
TEST_F(UpdateApplyTest, AScriptThatCannotStartLeavesWhatWasWritten) {
  const std::string bytes(1'000'000, 'f');
  publish(bytes, key_.sign(bytes));
  auto o = options();
  o.start_script = [](const fs::path&, const platform::ReplacePaths&) -> Status {
    return AppError::message("Failed to start update script: No such file or directory");
  };
  auto result = apply_update(o);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().display(), "Failed to start update script: No such file or directory");
  EXPECT_TRUE(has("bryl.new"));
  EXPECT_TRUE(has("Version_0.3.3"));
  EXPECT_TRUE(has("_bryl_apply_update.sh"));
}

}  // namespace
}  // namespace bryl
