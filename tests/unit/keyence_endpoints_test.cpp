/*
 * Tests reading and saving the per-PC scanner endpoint file inside a temporary station folder. The
 * fixture points the program path, PC name and cache folder at the temporary directory through
 * environment variables. Each test then reaches the file only through the endpoint functions: the
 * view, the configured check, the lookup for this PC, and the store.
 */
#include <gtest/gtest.h>

#include "services/scanner/keyence_endpoints.h"
#include "support/test_support.h"

namespace bryl {
namespace {

namespace fs = std::filesystem;

class KeyenceEndpoints : public ::testing::Test {
 protected:
  test::TempDir dir_;
  // The endpoint file sits in a Configuration folder next to the program path that `APPIMAGE`
  // names.
  fs::path file_ = dir_ / "Configuration" / "keyence_ip.json";
  test::ScopedEnv appimage_{"APPIMAGE", (dir_ / "bryl").string()};
  // The PC name is taken from `COMPUTERNAME`, and every lookup and save uses it as the key.
  test::ScopedEnv pc_{"COMPUTERNAME", "ST-0500"};
  test::ScopedEnv cache_{"LOCALAPPDATA", (dir_ / "cache").string()};
  // The program file has to exist, so it is created empty before each test.
  void SetUp() override { test::write_file(dir_ / "bryl", ""); }
  std::string file() { return test::read_file(file_); }
};

TEST_F(KeyenceEndpoints, NoFileMeansNotConfigured) {
  // With no file, the view still succeeds, reports the PC name and falls back to port 9004.
  auto view = keyence_config_view();
  ASSERT_TRUE(view.ok());
  EXPECT_EQ(view->pc_name, "ST-0500");
  EXPECT_FALSE(view->is_configured);
  EXPECT_EQ(view->ip, "");
  EXPECT_EQ(view->port, 9004);
  EXPECT_FALSE(keyence_is_configured());
  EXPECT_EQ(keyence_endpoint_for_this_pc().error().display(),
            "Keyence scanner is not configured for this PC (ST-0500). Please set it in Settings.");
  // An object with no entry for this PC also counts as not configured.
  test::write_file(file_, "{}");
  EXPECT_FALSE(keyence_is_configured());
}

TEST_F(KeyenceEndpoints, SaveTrimsKeepsOtherPcsAndReplacesTheOlderForm) {
  // The older single-endpoint form has no PC names, so it applies to whichever PC reads it.
  test::write_file(file_, R"({"ip":"10.0.0.9","port":9004,"note":"old"})");
  EXPECT_TRUE(keyence_is_configured()) << "the older form is every PC's entry";
  EXPECT_EQ(keyence_endpoint_for_this_pc()->ip, "10.0.0.9");
  // Saving trims the tab, the leading space and the trailing multibyte space from the IP, and
  // rewrites the file in the per-PC form keyed by this PC's name.
  ASSERT_TRUE(store_keyence_endpoint({" \t172.16.1.50\xE3\x80\x80", 9004}).ok());
  EXPECT_EQ(file(),
            "{\n  \"ST-0500\": {\n    \"ip\": \"172.16.1.50\",\n    \"port\": 9004\n  }\n}");

  // Byte comparison means the lower-case entry does not match this PC, and saving keeps it and
  // every other entry.
  test::write_file(file_, R"({"st-0500":{"ip":"a","port":1},"ZZ":{"ip":"z","port":2}})");
  EXPECT_FALSE(keyence_is_configured()) << "names are compared byte by byte";
  ASSERT_TRUE(store_keyence_endpoint({"b", 3}).ok());
  // Keys are written sorted by bytes, so "ST-0500" comes before "ZZ", which comes before
  // "st-0500".
  EXPECT_EQ(
      file(),
      "{\n  \"ST-0500\": {\n    \"ip\": \"b\",\n    \"port\": 3\n  },\n  \"ZZ\": {\n    \"ip\": "
      "\"z\",\n    \"port\": 2\n  },\n  \"st-0500\": {\n    \"ip\": \"a\",\n    \"port\": "
      "1\n  }\n}");
  // The one-step replace leaves no temporary file behind.
  int entries = 0;
  // The Configuration folder holds only the endpoint file after two saves.
  for ([[maybe_unused]] auto& e : fs::directory_iterator(file_.parent_path())) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST_F(KeyenceEndpoints, BadInputLeavesTheFileAlone) {
  test::write_file(file_, R"({"ST-0500":{"ip":"a","port":1}})");
  const std::string before = file();
  struct Case {
    KeyenceSaveRequest request;
    const char* error;
  };
  // A blank IP is reported before the port is checked, so `{" ", 0}` gives the IP error.
  const Case cases[] = {
      {{"   ", 9004}, "Keyence IP address is required"},
      {{" ", 0}, "Keyence IP address is required"},
      {{"10.0.0.5", 0}, "Keyence port must be greater than 0"},
  };
  for (const Case& c : cases) {
    auto saved = store_keyence_endpoint(c.request);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().display(), c.error);
  }
  // None of the refused saves changed the file.
  EXPECT_EQ(file(), before);

  // An entry without "port" makes the whole file unreadable, and it is not saved over.
  const std::string damaged = R"({"ST-0500":{"ip":"a","port":1},"ST-2":{"ip":"b"}})";
  test::write_file(file_, damaged);
  // One malformed entry makes the whole file unreadable, and all three calls report the same JSON
  // error.
  const std::string text =
      "JSON error: data did not match any variant of untagged enum KeyenceFileRaw";
  EXPECT_EQ(keyence_config_view().error().display(), text);
  EXPECT_EQ(keyence_endpoint_for_this_pc().error().display(), text);
  EXPECT_EQ(store_keyence_endpoint({"c", 5}).error().display(), text);
  EXPECT_FALSE(keyence_is_configured());
  // The store refuses to write over an unreadable file, so the damaged text survives.
  EXPECT_EQ(file(), damaged);
}

TEST_F(KeyenceEndpoints, AnUnwritableFolderIsAnIoError) {
  // A regular file where the Configuration folder would be.
  test::write_file(dir_ / "Configuration", "");
  // Creating the folder fails because a regular file already has that name, and the failure is
  // reported with the "IO error: " prefix.
  auto saved = store_keyence_endpoint({"10.0.0.5", 9004});
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().display().rfind("IO error: ", 0), 0u) << saved.error().display();
}

}  // namespace
}  // namespace bryl
