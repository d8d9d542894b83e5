// The update check against the update-server stand-in over loopback HTTPS: the answers, the
// failure texts and the numbered step log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "integration/update_standin.h"
#include "services/update/update_check.h"

namespace bryl {
namespace {

// Each test serves its own version.json from a fresh root. log_ collects the step log when a check
// runs with startup_log set.
class UpdateCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_ / "root");
    const std::string failure = server_.start();
    ASSERT_TRUE(failure.empty()) << failure;
  }

  // The 20 s default keeps slow machines from failing. The timeout test passes 1000 ms so that it
  // ends quickly.
  UpdateCheckOptions options(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    UpdateCheckOptions o;
    o.running_version = "0.3.3";
    o.endpoint = server_.base_url();
    o.timeout = timeout;
    o.log = [this](std::string_view line) { log_.emplace_back(line); };
    return o;
  }

  // Replaces version.json and runs one check. startup_log turns the numbered step log on; the
  // successful-check test shows that with false nothing is logged.
  Result<UpdateCheck> check_body(const std::string& body, bool startup_log = false) {
    server_.serve("BRYL/version.json", body);
    return check_for_update(options(), startup_log);
  }

  test::TempDir dir_;
  test::UpdateStandIn server_{dir_ / "root"};
  std::vector<std::string> log_;
};

TEST_F(UpdateCheckTest, AnswersForEachVersionDescription) {
  const std::string def = server_.base_url() + "/BRYL/BRYL.exe";
  struct Case {
    std::string body;
    std::string latest;
    bool available;
    std::string url;
    std::string message;
  };
  // The array form is read by position and needs exactly three elements. Extra keys such as
  // url_linux and extra are ignored.
  const std::vector<Case> cases = {
      {R"({"version":"0.3.4"})", "0.3.4", true, def, "Update available: 0.3.3 -> 0.3.4"},
      {R"({"version":"0.3.3"})", "0.3.3", false, def, "Already up to date (v0.3.3)."},
      {R"({"version":"0.2.9"})", "0.2.9", false, def, "Already up to date (v0.3.3)."},
      {R"({"version":"v0.3.4"})", "v0.3.4", true, def, "Update available: 0.3.3 -> v0.3.4"},
      {R"(["0.3.4", null, null])", "0.3.4", true, def, "Update available: 0.3.3 -> 0.3.4"},
      {R"({"version":"1.0","url":"  https://h.example/b  "})", "1.0", true, "https://h.example/b",
       "Update available: 0.3.3 -> 1.0"},
      {R"({"version":"1.0","url":"   "})", "1.0", true, def, "Update available: 0.3.3 -> 1.0"},
      {R"({"version":"1.0","url":null,"url_linux":"x","extra":1})", "1.0", true, def,
       "Update available: 0.3.3 -> 1.0"},
      // Thirty digits fit no 64-bit number: the piece is skipped and the version reads as 0.0.0.
      {R"({"version":"123456789012345678901234567890"})", "123456789012345678901234567890", false,
       def, "Already up to date (v0.3.3)."},
      // Invalid UTF-8 is read with replacement characters and never crashes the reader.
      {"{\"version\":\"0.3.\xff\"}", "0.3.\xEF\xBF\xBD", false, def,
       "Already up to date (v0.3.3)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto result = check_body(c.body);
    ASSERT_TRUE(result.ok()) << result.error().display();
    const UpdateInfo& info = result.value().info;
    EXPECT_EQ(info.current_version, "0.3.3");
    EXPECT_EQ(info.latest_version, c.latest);
    EXPECT_EQ(info.update_available, c.available);
    EXPECT_EQ(info.download_url, c.url);
    EXPECT_TRUE(info.supported);
    EXPECT_EQ(info.message, c.message);
  }
}

// Each refusal that is not about the version being blank ends with a preview of the body. A url
// that is not https is refused in any form: file, relative path or http.
TEST_F(UpdateCheckTest, RefusesDescriptionsThatAreNotOne) {
  struct Case {
    std::string body;
    std::string text;
  };
  const std::vector<Case> cases = {
      {R"({"url":"https://h/x"})",
       "Invalid version.json: missing field `version` at line 1 column 21; body preview: "
       "{\"url\":\"https://h/x\"}"},
      {R"("0.3.4")",
       "Invalid version.json: invalid type: string \"0.3.4\", expected struct "
       "RemoteVersionInfo at line 1 column 7; body preview: \"0.3.4\""},
      {R"(["0.3.4", null])",
       "Invalid version.json: invalid length 2, expected struct RemoteVersionInfo with 3 "
       "elements at line 1 column 15; body preview: [\"0.3.4\", null]"},
      {R"({"version":"  "})", "version.json has empty version"},
      {R"({"version":"0.3.4","version":"0.3.5"})",
       "Invalid version.json: duplicate field `version` at line 1 column 28; body preview: "
       "{\"version\":\"0.3.4\",\"version\":\"0.3.5\"}"},
      {R"({"version":"0.3.4","url":"file:///tmp/bryl"})",
       "Invalid version.json: url is not an https address (file:///tmp/bryl); body preview: "
       "{\"version\":\"0.3.4\",\"url\":\"file:///tmp/bryl\"}"},
      {R"({"version":"0.3.4","url":"/BRYL/bryl"})",
       "Invalid version.json: url is not an https address (/BRYL/bryl); body preview: "
       "{\"version\":\"0.3.4\",\"url\":\"/BRYL/bryl\"}"},
      {R"({"version":"0.3.4","url":"http://h.example/bryl"})",
       "Invalid version.json: url is not an https address (http://h.example/bryl); body "
       "preview: {\"version\":\"0.3.4\",\"url\":\"http://h.example/bryl\"}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto result = check_body(c.body);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().display(), c.text);
  }
}

TEST_F(UpdateCheckTest, HostileBodiesAreRefusedWithinBounds) {
  // Nested far deeper than the reader goes.
  auto nested = check_body(std::string(10000, '[') + std::string(10000, ']'));
  ASSERT_FALSE(nested.ok());
  EXPECT_EQ(nested.error().display().rfind("Invalid version.json: ", 0), 0u);
  // Ten megabytes are cut off after the limit, never held whole.
  auto huge =
      check_body("{\"version\":\"0.3.4\",\"pad\":\"" + std::string(10'000'000, 'x') + "\"}");
  ASSERT_FALSE(huge.ok());
  EXPECT_EQ(huge.error().display(),
            "Cannot read version.json body: version.json is larger than 65536 bytes");
}

TEST_F(UpdateCheckTest, ErrorPageGivesStatusAndTwoHundredCharacters) {
  std::string page = "<html>";
  while (page.size() < 5000) page += "\xE0\xB8\x81";  // a Thai letter, three bytes
  // 5000 minus (4994 % 3 = 2) gives 4998, which is "<html>" plus exactly 1664 three-byte letters,
  // so the page ends on a whole letter.
  page.resize(5000 - (5000 - 6) % 3);
  server_.serve("BRYL/version.json.status", "404");
  auto result = check_body(page, true);
  ASSERT_FALSE(result.ok());
  // A 200-byte cut would fall inside a letter, since 194 bytes after "<html>" is not a multiple of
  // 3. The expected preview comes from first_characters instead.
  const std::string preview = first_characters(page, 200);
  EXPECT_EQ(result.error().display(),
            "Update server returned HTTP 404 Not Found for version.json; body preview: " + preview);
  // Steps 1 to 5 run up to the status line. The failure then takes step 6, which would otherwise
  // carry the body preview.
  ASSERT_EQ(log_.size(), 6u);
  EXPECT_EQ(log_[4], "Updater startup step 5: HTTP response status=404 Not Found");
  EXPECT_EQ(log_[5], "Updater startup step 6: FAILED — " + result.error().display());
}

TEST_F(UpdateCheckTest, StepLogOfASuccessfulCheck) {
  // Step 1 reports APPIMAGE as the exe, so the expected first line holds this path.
  test::ScopedEnv program("APPIMAGE", (dir_ / "root").string());
  // Step 6 previews the raw body with its spaces, and step 7 shows the url already trimmed.
  auto result = check_body(R"({"version":"0.3.4","url":" https://h.example/b "})", true);
  ASSERT_TRUE(result.ok()) << result.error().display();
  const std::string base = server_.base_url();
  const std::vector<std::string> expected = {
      "Updater startup step 1: begin check — exe=" + (dir_ / "root").string() +
          ", compiled_version=v0.3.3, os=linux",
      "Updater startup step 2: platform OK — fetching version.json",
      "Updater startup step 3: GET " + base + "/BRYL/version.json",
      "Updater startup step 4: HTTP client ready — sending request",
      "Updater startup step 5: HTTP response status=200 OK",
      "Updater startup step 6: response body preview={\"version\":\"0.3.4\",\"url\":\" "
      "https://h.example/b \"}",
      "Updater startup step 7: parsed version.json — remote=v0.3.4, "
      "download_url=https://h.example/b",
      "Updater startup step 8: semver compare — local=(0, 3, 3), remote=(0, 3, 4), "
      "update_available=true",
      "Updater startup step 9: UI decision — button=show Update button",
      "Updater startup summary: current=v0.3.3, remote=v0.3.4, update_available=true, "
      "supported=true, message=Update available: 0.3.3 -> 0.3.4",
  };
  EXPECT_EQ(log_, expected);
  // Without the switch nothing is written.
  log_.clear();
  ASSERT_TRUE(check_body(R"({"version":"0.3.3"})", false).ok());
  EXPECT_TRUE(log_.empty());
}

TEST_F(UpdateCheckTest, ServerThatNeverAnswersTimesOut) {
  server_.serve("BRYL/version.json", R"({"version":"0.3.4"})");
  // The hang file makes the server accept the request but never answer, so only the 1000 ms
  // timeout ends it.
  server_.serve("BRYL/version.json.hang", "");
  auto result = check_for_update(options(std::chrono::milliseconds(1000)), true);
  ASSERT_FALSE(result.ok());
  const std::string text = result.error().display();
  EXPECT_EQ(text.rfind("Cannot reach update server: Operation timed out after ", 0), 0u) << text;
  // Step 4 is the last step logged before the wait, and the timeout is logged as step 5's failure.
  ASSERT_EQ(log_.size(), 5u);
  EXPECT_EQ(log_[3], "Updater startup step 4: HTTP client ready — sending request");
  EXPECT_EQ(log_[4], "Updater startup step 5: FAILED — " + text);
}

TEST_F(UpdateCheckTest, UnreachableAndUntrustedServers) {
  auto o = options();
  // Nothing listens on this port, so the connection itself fails.
  o.endpoint = "https://127.0.0.1:" + std::to_string(test::closed_port());
  auto closed = check_for_update(o, false);
  ASSERT_FALSE(closed.ok());
  EXPECT_EQ(closed.error().display().rfind("Cannot reach update server: ", 0), 0u);

  // A certificate of a CA nobody trusts: verification stays on.
  const auto other = dir_ / "tls-other";
  // Makes a second CA in tls-other that this process does not trust, and gives the second server
  // its certificate.
  ASSERT_TRUE(test::standin_impl::run_quiet(
      {test::standin_impl::source_dir() + "/tests/standins/make-test-ca.sh", other.string()}));
  std::filesystem::create_directories(dir_ / "root2/BRYL");
  test::write_file(dir_ / "root2/BRYL/version.json", R"({"version":"0.3.4"})");
  test::UpdateStandIn untrusted(dir_ / "root2", other);
  ASSERT_TRUE(untrusted.start().empty());
  o.endpoint = untrusted.base_url();
  auto refused = check_for_update(o, false);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().display().find("Cannot reach update server: SSL certificate"),
            std::string::npos)
      << refused.error().display();

  // A redirect to plain HTTP is not followed.
  server_.serve("BRYL/version.json.redirect", "http://127.0.0.1:1/BRYL/version.json");
  auto redirected = check_for_update(options(), false);
  ASSERT_FALSE(redirected.ok());
  EXPECT_EQ(redirected.error().display().rfind("Cannot reach update server: ", 0), 0u);
}

TEST_F(UpdateCheckTest, NoUpdateServerConfigured) {
  auto o = options();
  // With no endpoint, the check succeeds without any request, and the log stops after step 2.
  o.endpoint.reset();
  auto result = check_for_update(o, true);
  ASSERT_TRUE(result.ok());
  EXPECT_FALSE(result.value().info.update_available);
  EXPECT_EQ(result.value().info.message, "No update server configured.");
  ASSERT_EQ(log_.size(), 2u);
  EXPECT_EQ(log_[1], "Updater startup step 2: no update server configured — nothing to fetch");
}

}  // namespace
}  // namespace bryl
