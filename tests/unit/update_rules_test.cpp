// The pure rules of the self-update: version reading, the files of one update, the system-path
// test, the endpoint setting and the Windows replace script's text.
#include <gtest/gtest.h>

#include <string>

#include "platform/replace_script.h"
#include "services/update/update_endpoint.h"
#include "services/update/update_paths.h"
#include "services/update/version_compare.h"
#include "support/test_support.h"

namespace bryl {
namespace {

TEST(UpdateVersions, ReadAsTriples) {
  // The first three numeric parts count and missing ones are 0. Text after a part's digits is
  // dropped (3-beta reads as 3), and leading zeros and surrounding spaces, including the
  // ideographic space, are ignored. A part that is not a number, such as x or one beyond 2^64-1,
  // is skipped and later parts move up.
  const std::pair<const char*, VersionTriple> cases[] = {
      {"1.2.3-beta", {1, 2, 3}},
      {"1.2.3.4", {1, 2, 3}},
      {"1.x.3", {1, 3, 0}},
      {"2", {2, 0, 0}},
      {"01.002", {1, 2, 0}},
      {"abc", {0, 0, 0}},
      {" v0.3.4 ", {0, 3, 4}},
      {"vV1.2", {1, 2, 0}},
      {"Vv1.2", {2, 0, 0}},
      {"1.", {1, 0, 0}},
      {"", {0, 0, 0}},
      {"\u30001.2\u3000", {1, 2, 0}},
      {"123456789012345678901.5", {5, 0, 0}},
      {"18446744073709551615.1", {18446744073709551615ull, 1, 0}},
  };
  for (const auto& [text, triple] : cases) {
    EXPECT_EQ(parse_version(text), triple) << text;
  }
  // Triples compare part by part as numbers, so 10 beats 9.
  EXPECT_GT(parse_version("1.10.0"), parse_version("1.9.9"));
  EXPECT_EQ(parse_version("1.2"), parse_version("1.2.0"));
  EXPECT_EQ(describe_triple(parse_version("0.3.3")), "(0, 3, 3)");
}

TEST(UpdatePathsTest, DerivedFromTheProgramFile) {
  // The .AppImage suffix is dropped for the target and archive names. new_file appends .new to the
  // full original path, and the archive folder is Version_<version> beside it.
  auto image = derive_update_paths("/home/op/app/bryl.AppImage", "0.3.3", "_s.sh");
  EXPECT_EQ(image.target, "/home/op/app/bryl");
  EXPECT_EQ(image.new_file, "/home/op/app/bryl.AppImage.new");
  EXPECT_EQ(image.archive_folder, "/home/op/app/Version_0.3.3");
  EXPECT_EQ(image.archived_file, "/home/op/app/Version_0.3.3/bryl");
  EXPECT_EQ(image.script, "/home/op/app/_s.sh");

  auto plain = derive_update_paths("/home/op/app/bryl", "0.3.3", "_s.sh");
  EXPECT_EQ(plain.target, "/home/op/app/bryl");
  EXPECT_EQ(plain.new_file, "/home/op/app/bryl.new");
  EXPECT_EQ(plain.archived_file, "/home/op/app/Version_0.3.3/bryl");

  EXPECT_EQ(derive_update_paths("/a/station.deb", "1", "s").base_name, "bryl");
  // The suffix test is case-sensitive.
  EXPECT_EQ(derive_update_paths("/a/x.appimage", "1", "s").base_name, "x.appimage");
#ifndef _WIN32
  // Only a POSIX path can hold bytes that are not text.
  EXPECT_EQ(derive_update_paths("/a/\xff\xfe", "1", "s").exe_name, "BRYL.exe");
#endif
}

TEST(UpdatePathsTest, SystemInstallPaths) {
  // Paths under /usr, /opt, /bin, /sbin or /snap count as system installs, also with backslashes.
  for (const char* p : {"/usr/bin/bryl", "/opt/bryl/bryl", "/bin/bryl", "/sbin/bryl",
                        "/snap/bryl/1/bryl", "\\opt\\bryl\\BRYL.exe"}) {
    EXPECT_TRUE(is_system_install_path(p)) << p;
  }
  // The prefix must be a whole first component: /usrx and /tmp/usr do not count, nor does a drive
  // path.
  for (const char* p : {"/home/op/bryl", "/usrx/bryl", "C:\\Station\\BRYL.exe", "/tmp/usr/b"}) {
    EXPECT_FALSE(is_system_install_path(p)) << p;
  }
}

TEST(UpdateEndpoint, SettingFile) {
  // An empty file, a missing url, a blank url or null all mean no server.
  EXPECT_EQ(parse_update_endpoint("").value(), std::nullopt);
  EXPECT_EQ(parse_update_endpoint("{}").value(), std::nullopt);
  EXPECT_EQ(parse_update_endpoint(R"({"url":"  "})").value(), std::nullopt);
  EXPECT_EQ(parse_update_endpoint(R"({"url":null})").value(), std::nullopt);
  // The url is trimmed and loses its trailing slash.
  EXPECT_EQ(parse_update_endpoint(R"({"url":" https://upd.line/ "})").value(), "https://upd.line");
  auto plain = parse_update_endpoint(R"({"url":"http://upd.line"})");
  // Plain http is refused, and the message names the given address.
  ASSERT_FALSE(plain.ok());
  EXPECT_EQ(plain.error().display(),
            "update_server.json: the update server address must start with https:// "
            "(http://upd.line)");
  auto broken = parse_update_endpoint(R"({"url":5})");
  ASSERT_FALSE(broken.ok());
  // A wrong type reports the JSON parser's message with its position, prefixed by the file name.
  EXPECT_EQ(broken.error().display(),
            "update_server.json: invalid type: integer `5`, expected a string at line 1 column 8");
}

TEST(UpdateEndpoint, AbsentFileMeansNoServerEvenWithoutALocalCache) {
  test::TempDir dir;
  test::write_file(dir / "bryl", "");
  test::ScopedEnv program("APPIMAGE", (dir / "bryl").string());
  // Even without a local cache folder, an absent settings file gives an ok result with no server.
  test::NoLocalAppData no_cache;
  auto none = read_update_endpoint();
  ASSERT_TRUE(none.ok()) << none.error().display();
  EXPECT_EQ(none.value(), std::nullopt);
  std::filesystem::create_directories(dir / "Configuration");
  // The setting is read from Configuration beside the program file.
  test::write_file(dir / "Configuration" / "update_server.json", R"({"url":"https://u.line"})");
  EXPECT_EQ(read_update_endpoint().value(), "https://u.line");
}

TEST(WindowsReplaceScript, TheSeventeenLinesByteForByte) {
  // Forward slashes become backslashes, and each path is quoted so spaces and parentheses pass.
  auto text = platform::replace_script_text(
      "C:/Station (Line 2)/BRYL.exe", "C:/Station (Line 2)/BRYL.exe.new",
      "C:/Station (Line 2)/Version_0.3.3/BRYL.exe", "C:/Station (Line 2)/BRYL.exe");
  ASSERT_TRUE(text.ok());
  const std::string t = "C:\\Station (Line 2)\\BRYL.exe";
  const std::string af = "C:\\Station (Line 2)\\Version_0.3.3\\BRYL.exe";
  // The script pauses with three pings, then removes any old archive copy and moves the running
  // exe into the archive. If that move fails it logs beside the script and exits. It then moves
  // the new file in, restoring the archive if that fails. Last, it starts the new exe and deletes
  // itself.
  const std::string expected =
      "@echo off\n"
      "setlocal\n"
      "ping 127.0.0.1 -n 3 >nul\n"
      "if exist \"" +
      af + "\" del /f /q \"" + af +
      "\"\n"
      "move /y \"" +
      t + "\" \"" + af +
      "\"\n"
      "if errorlevel 1 (\n"
      "  echo Failed to archive old exe >> \"%~dp0update_error.txt\"\n"
      "  exit /b 1\n"
      ")\n"
      "move /y \"" +
      t + ".new\" \"" + t +
      "\"\n"
      "if errorlevel 1 (\n"
      "  echo Failed to install new exe >> \"%~dp0update_error.txt\"\n"
      "  move /y \"" +
      af + "\" \"" + t +
      "\"\n"
      "  exit /b 1\n"
      ")\n"
      "start \"\" \"" +
      t +
      "\"\n"
      "del \"%~f0\"\n";
  EXPECT_EQ(text.value(), expected);
}

TEST(WindowsReplaceScript, RefusesPathsTheInterpreterWouldRead) {
  // Each path holds one refused character: a percent sign, a double quote, a CR LF pair or a
  // control byte.
  for (const char* bad : {"C:/St%PATH%/BRYL.exe", "C:/St\"&calc&\"/BRYL.exe", "C:/St\r\nx/B.exe",
                          "C:/St\x01/B.exe"}) {
    auto text =
        platform::replace_script_text("C:/ok/BRYL.exe", bad, "C:/ok/V/BRYL.exe", "C:/ok/BRYL.exe");
    ASSERT_FALSE(text.ok()) << bad;
    EXPECT_EQ(text.error().display(), std::string("Cannot write the update script: the path ") +
                                          bad + " holds %, a double quote or a control character.");
  }
}

}  // namespace
}  // namespace bryl
