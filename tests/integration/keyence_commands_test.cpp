// The code-reader commands through the real dispatcher (the command driver), with the reader
// stand-in on loopback.
#include <gtest/gtest.h>

#include "reader_standin.h"
#include "services/scanner/keyence_read.h"
#include "support/run_sync.h"
#include "support/test_support.h"

namespace bryl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Each test gets a temporary folder holding an empty 'bryl' file named by APPIMAGE. The PC name
// and cache folder are set in this process through ScopedEnv and also in env_, which is passed to
// the invoked program.
class KeyenceCommands : public ::testing::Test {
 protected:
  test::TempDir dir_;
  std::map<std::string, std::string> env_{{"COMPUTERNAME", "ST-0500"},
                                          {"LOCALAPPDATA", (dir_ / "cache").string()}};
  test::ScopedEnv appimage_{"APPIMAGE", (dir_ / "bryl").string()};
  test::ScopedEnv pc_{"COMPUTERNAME", "ST-0500"};
  test::ScopedEnv cache_{"LOCALAPPDATA", (dir_ / "cache").string()};
  // Used to run the read coroutines directly inside the test process.
  Runtime rt_{2, 1};

  void SetUp() override { test::write_file(dir_ / "bryl", ""); }

  // The answer line: a listener's status event may be printed after it.
  std::string invoke(const std::string& name, const std::optional<std::string>& args = {}) {
    // Scans the output from the end and returns the last line that does not start with {"event":.
    // It returns an empty string if every line is an event.
    auto r = test::run_invoke(dir_.path(), name, args, env_);
    for (auto line = r.lines.rbegin(); line != r.lines.rend(); ++line) {
      if (line->rfind(R"({"event":)", 0) != 0) return *line;
    }
    return "";
  }
  // Writes the reader settings keyed by the PC name, so the commands find them for this machine.
  void configure(const std::string& ip, std::uint16_t port) {
    test::write_file(dir_ / "Configuration" / "keyence_ip.json",
                     R"({"ST-0500":{"ip":")" + ip + R"(","port":)" + std::to_string(port) + "}}");
  }
  // Uses the default ReaderReadTiming unless a test passes shorter limits.
  Result<std::string> read_test(const std::string& ip, std::uint16_t port,
                                ReaderReadTiming timing = {}) {
    return test::run_sync(rt_, keyence_read_test(ip, port, timing));
  }
};

// An unconfigured PC reads back an empty IP and port 9004. A blank IP is rejected and a padded IP
// is trimmed before saving. A port above 65535 fails in argument decoding, with the dispatcher's
// message, before the command runs.
TEST_F(KeyenceCommands, EndpointCommands) {
  EXPECT_EQ(invoke("get_keyence_config"),
            R"({"ok":{"pc_name":"ST-0500","is_configured":false,"ip":"","port":9004}})");
  EXPECT_EQ(invoke("is_keyence_configured"), R"({"ok":false})");
  EXPECT_EQ(invoke("save_keyence_config", R"({"config":{"ip":"  ","port":9004}})"),
            R"({"err":"Keyence IP address is required"})");
  EXPECT_EQ(invoke("save_keyence_config", R"({"config":{"ip":"10.0.0.5","port":70000}})"),
            "{\"err\":\"invalid args `config` for command `save_keyence_config`: invalid value: "
            "integer `70000`, expected u16\"}");
  EXPECT_EQ(invoke("save_keyence_config", R"({"config":{"ip":" 10.0.0.5 ","port":9005}})"),
            R"({"ok":null})");
  EXPECT_EQ(invoke("get_keyence_config"),
            R"({"ok":{"pc_name":"ST-0500","is_configured":true,"ip":"10.0.0.5","port":9005}})");
  EXPECT_EQ(invoke("is_keyence_connected"), R"({"ok":false})");
}

// Stop and restart answer null whether or not a listener or settings exist, while start checks its
// IP and port first.
TEST_F(KeyenceCommands, ListenerCommandsAnswerNull) {
  test::ReaderStandIn reader;
  EXPECT_EQ(invoke("stop_keyence_scanner_listener"), R"({"ok":null})");
  EXPECT_EQ(invoke("restart_keyence_scanner_listener"), R"({"ok":null})") << "not configured";
  EXPECT_EQ(invoke("start_keyence_scanner_listener", R"({"ip":" ","port":0})"),
            R"({"err":"Keyence IP address is required"})");
  EXPECT_EQ(invoke("start_keyence_scanner_listener", R"({"ip":"127.0.0.1","port":-1})"),
            "{\"err\":\"invalid args `port` for command `start_keyence_scanner_listener`: invalid "
            "value: integer `-1`, expected u16\"}");
  EXPECT_EQ(invoke("start_keyence_scanner_listener",
                   R"({"ip":"127.0.0.1","port":)" + std::to_string(reader.port()) + "}"),
            R"({"ok":null})");
  // Once settings exist, restart uses them and logs its start line to log_error.txt in the program
  // folder.
  configure("127.0.0.1", reader.port());
  EXPECT_EQ(invoke("restart_keyence_scanner_listener"), R"({"ok":null})");
  EXPECT_NE(test::read_file(dir_ / "log_error.txt")
                .find("Keyence listener: starting on 127.0.0.1:" + std::to_string(reader.port())),
            std::string::npos);
}

TEST_F(KeyenceCommands, ProbeFollowsTheReader) {
  EXPECT_EQ(invoke("probe_keyence_connection"), R"({"ok":false})");
  test::ReaderStandIn reader;
  configure("127.0.0.1", reader.port());
  auto r = test::run_invoke(dir_.path(), "probe_keyence_connection", std::nullopt, env_);
  // A successful probe emits a status event before its reply, so both lines are checked here
  // rather than through invoke.
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[0], R"({"event":"keyence-status-changed","payload":true})");
  EXPECT_EQ(r.lines[1], R"({"ok":true})");
  // Pointing the settings at a refused port makes the next probe false again.
  configure("127.0.0.1", test::refused_port());
  EXPECT_EQ(invoke("probe_keyence_connection"), R"({"ok":false})");
}

TEST_F(KeyenceCommands, ReadTestSendsLonReadsOnceAndAlwaysSendsLoff) {
  test::ReaderStandIn reader;
  struct Case {
    std::optional<std::string> reply;
    std::string answer;
  };
  // Each case pairs the reply sent to LON with the text expected back. Surrounding whitespace and
  // NULs are trimmed, a leading space and the CR go around the 0xFF byte, and a 1500-byte reply is
  // cut to 1024 bytes.
  const Case cases[] = {
      {"ABC\r\n", "ABC"},
      {std::string("\0ABC\0", 5), "ABC"},
      {std::string("ABC\r\n\0", 6), "ABC\r\n"},  // white space first, then NULs
      {" \xFF\r", "\xEF\xBF\xBD"},
      {std::string(1500, 'Z'), std::string(1024, 'Z')},
  };
  for (const Case& c : cases) {
    reader.set_lon_reply(c.reply);
    const std::string before = reader.received();
    // The padded IP checks that the address is trimmed before connecting.
    auto answer = read_test(" 127.0.0.1 ", reader.port());
    ASSERT_TRUE(answer.ok()) << answer.error().display();
    EXPECT_EQ(*answer, c.answer);
    ASSERT_TRUE(reader.wait_for_received(before + "LON\rLOFF\r", 2s)) << reader.received();
  }
  // The reader still answers 1500 Z bytes, so the command returns the 1024-byte cap, built here as
  // 4 plus 1020 Z.
  EXPECT_EQ(invoke("test_read_keyence",
                   R"({"ip":"127.0.0.1","port":)" + std::to_string(reader.port()) + "}"),
            R"({"ok":"ZZZZ)" + std::string(1020, 'Z') + "\"}");
}

// With no reply, the read waits out its full limit, checked as at least 4.9 s to allow clock
// slack. It returns empty rather than an error and still sends LOFF.
TEST_F(KeyenceCommands, ASilentReaderGivesNothingAfterFiveSecondsAndStillGetsLoff) {
  test::ReaderStandIn reader;
  reader.set_lon_reply(std::nullopt);
  const auto began = Clock::now();
  auto answer = read_test("127.0.0.1", reader.port());
  EXPECT_GE(Clock::now() - began, 4900ms);
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(*answer, "");
  EXPECT_TRUE(reader.wait_for_received("LON\rLOFF\r", 2s));
}

TEST_F(KeyenceCommands, ReadTestFailures) {
  // The checks run before any connect: a blank IP first, then a zero port.
  EXPECT_EQ(read_test(" ", 0).error().display(), "Keyence IP address is required");
  EXPECT_EQ(read_test("10.0.0.5", 0).error().display(), "Keyence port must be greater than 0");
  const auto refused = test::refused_port();
  // The IP is trimmed of spaces and the tab before it appears in the message.
  EXPECT_EQ(
      read_test(" 127.0.0.1\t", refused).error().display(),
      "Cannot reach Keyence at 127.0.0.1:" + std::to_string(refused) + ": Connection refused");
  test::NeverAcceptingReader silent;
  EXPECT_EQ(
      read_test("127.0.0.1", silent.port(), {300ms, 5s}).error().display(),
      "Cannot reach Keyence at 127.0.0.1:" + std::to_string(silent.port()) + " (connect timeout)");
  // A reader that closes without an answer reads as nothing.
  test::ReaderStandIn closing;
  closing.set_greeting({}, 0ms, true);
  auto closed = read_test("127.0.0.1", closing.port());
  ASSERT_TRUE(closed.ok());
  EXPECT_EQ(*closed, "");
}

TEST_F(KeyenceCommands, OneShotReadIsBoundedAndAnswersAsReceived) {
  EXPECT_EQ(
      invoke("start_read_sr1000"),
      R"({"err":"Keyence scanner is not configured for this PC (ST-0500). Please set it in Settings."})");
  test::ReaderStandIn reader;
  reader.set_lon_reply("CODE-1\r");
  configure("127.0.0.1", reader.port());
  // The one-shot answer keeps the CR exactly as received and sends no LOFF, unlike the read test.
  EXPECT_EQ(invoke("start_read_sr1000"), R"({"ok":"CODE-1\r"})");
  EXPECT_TRUE(reader.wait_for_received("LON\r", 2s));
  EXPECT_EQ(reader.received().find("LOFF"), std::string::npos);

  reader.set_lon_reply(std::nullopt);
  // The first limit bounds the connect and the second the wait for an answer. {1s, 300ms} against
  // a silent reader reports no answer within 300 ms, and {300ms, 1s} against a reader that never
  // accepts reports no connection within 300 ms.
  auto silent = test::run_sync(rt_, read_sr1000_once({1s, 300ms}));
  EXPECT_EQ(silent.error().display(), "IO error: no answer from 127.0.0.1:" +
                                          std::to_string(reader.port()) + " within 300 ms");
  test::NeverAcceptingReader stuck;
  configure("127.0.0.1", stuck.port());
  auto unreachable = test::run_sync(rt_, read_sr1000_once({300ms, 1s}));
  EXPECT_EQ(unreachable.error().display(), "IO error: no connection to 127.0.0.1:" +
                                               std::to_string(stuck.port()) + " within 300 ms");
}

TEST_F(KeyenceCommands, PathCheck) {
  test::write_file(dir_ / "file.txt", "");
  // Builds the args with json_quoted, so the path is escaped as a JSON string.
  const auto q = [](const fs::path& p) {
    return R"({"path":)" + test::json_quoted(p.string()) + "}";
  };
  // An empty path, a missing entry and a path below a regular file all answer false, while both a
  // folder and a file answer true.
  EXPECT_EQ(invoke("check_path_exists", R"({"path":""})"), R"({"ok":false})");
  EXPECT_EQ(invoke("check_path_exists", q(dir_.path())), R"({"ok":true})");
  EXPECT_EQ(invoke("check_path_exists", q(dir_ / "file.txt")), R"({"ok":true})");
  EXPECT_EQ(invoke("check_path_exists", q(dir_ / "missing")), R"({"ok":false})");
  EXPECT_EQ(invoke("check_path_exists", q(dir_ / "file.txt" / "below")), R"({"ok":false})");
}

}  // namespace
}  // namespace bryl
