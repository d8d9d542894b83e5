// The PLC commands through the real dispatcher (the command driver), with the PLC stand-in on a
// pseudo-terminal that the driver's port list shows as a stand-in line.
#include <gtest/gtest.h>

#include "integration/plc_standin.h"
#include "support/test_support.h"

namespace bryl {
namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary directory and a PLC on a serial line using Modbus RTU, station
// 1. The environment variable makes the driver's port list show that line.
class PlcCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty file named "bryl" in the directory; the session runs point APPIMAGE at it.
    test::write_file(dir_ / "bryl", "");
    test::PlcStandInOptions options;
    options.protocol = "modbus_rtu";
    options.station = 1;
    standin_ = std::make_unique<test::PlcStandIn>(options);
    // An empty failure text means the PLC side came up.
    ASSERT_EQ(standin_->failure, "");
    env_["BRYL_STANDIN_SERIAL_PORTS"] = standin_->line();
  }

  // A full configuration for the PLC's line. Text given as extra is inserted before the closing
  // brace, so it must begin with a comma, as in config(R"(,"use_alert_io":true,"alert_io":"y3")").
  std::string config(const std::string& extra = "") const {
    return R"({"port_name":")" + standin_->line() +
           R"(","baud_rate":9600,"data_bits":8,"parity":"none","stop_bits":1,"station_number":1,)"
           R"("message_wait":0,"use_crlf":false,"sum_check":true,"timeout_ms":1500,)"
           R"("protocol":"modbus_rtu","use_trigger_check":true,"trigger_input":"X7")" +
           extra + "}";
  }
  // Each call runs the command in a new process and returns its last output line, or "" when it
  // printed nothing.
  std::string invoke(const std::string& name, const std::optional<std::string>& args = {}) {
    auto r = test::run_invoke(dir_.path(), name, args, env_);
    return r.lines.empty() ? "" : r.lines.back();
  }
  // One driver process, one line per command; every answer and event line.
  std::vector<std::string> session(const std::string& lines) {
    test::write_file(dir_ / "session.txt", lines);
    // The shell passes the program as $0 and the session file as $1 on standard input. All the
    // lines run in one process, so state such as an open trigger session carries from one command
    // to the next.
    auto r = test::run_process({"/bin/sh", "-c", std::string("exec \"$0\" --stdin < \"$1\""),
                                BRYL_INVOKE_PATH, (dir_ / "session.txt").string()},
                               with_appimage());
    return r.lines;
  }
  std::map<std::string, std::string> with_appimage() const {
    auto env = env_;
    env["APPIMAGE"] = (dir_ / "bryl").string();
    return env;
  }
  // Start of the refusal text for a bad argument; the detail that follows it is not checked.
  static std::string arg_error(const std::string& key, const std::string& command) {
    return "invalid args `" + key + "` for command `" + command + "`: ";
  }
  static bool starts_with(const std::string& line, const std::string& prefix) {
    return line.rfind(prefix, 0) == 0;
  }

  test::TempDir dir_;
  // The computer name shows up as pc_name and in the "not configured" messages; LOCALAPPDATA keeps
  // the cache inside the temporary directory.
  std::map<std::string, std::string> env_{{"COMPUTERNAME", "ST-0500"},
                                          {"LOCALAPPDATA", (dir_ / "cache").string()}};
  std::unique_ptr<test::PlcStandIn> standin_;
};

TEST_F(PlcCommands, WithoutSettings) {
  EXPECT_EQ(invoke("is_plc_configured"), R"({"ok":false})");
  EXPECT_EQ(invoke("is_plc_connected"), R"({"ok":false})");
  // The defaults reported when no configuration exists for this PC.
  EXPECT_EQ(invoke("get_plc_config"),
            R"({"ok":{"pc_name":"ST-0500","is_configured":false,"port_name":"","baud_rate":9600,)"
            R"("data_bits":7,"parity":"even","stop_bits":1,"station_number":0,"message_wait":0,)"
            R"("use_crlf":false,"sum_check":true,"timeout_ms":1500,"protocol":"programming_port",)"
            R"("brand":"fx2n_14mr","io_labels":[],"use_trigger_check":false,"trigger_input":"",)"
            R"("use_alert_io":false,"alert_io":""}})");
  const std::string not_configured =
      R"({"err":"PLC is not configured for this PC (ST-0500). Please open Settings -> PLC and Save first."})";
  EXPECT_EQ(invoke("open_plc_trigger_session"), not_configured);
  // An explicit null config falls back to the saved one, so it fails the same way.
  EXPECT_EQ(invoke("open_plc_trigger_session", R"({"config":null})"), not_configured);
  EXPECT_EQ(invoke("read_plc_io_saved"), not_configured);
  EXPECT_EQ(invoke("set_plc_alert_io", R"({"on":false})"), not_configured);
  EXPECT_EQ(invoke("read_plc_trigger_bit"), R"({"err":"PLC trigger session is not open."})");
  // The stop and close commands, with nothing to stop or close, answer ok with null.
  EXPECT_EQ(invoke("stop_plc_trigger_monitor"), R"({"ok":null})");
  EXPECT_EQ(invoke("stop_plc_connection"), R"({"ok":null})");
  EXPECT_EQ(invoke("close_plc_trigger_session"), R"({"ok":null})");
  // Starting the monitor still answers ok; the failed first open is only logged, with a retry to
  // follow.
  EXPECT_EQ(invoke("start_plc_trigger_monitor"), R"({"ok":null})");
  EXPECT_NE(test::read_file(dir_ / "log_error.txt")
                .find("] PLC trigger monitor: initial open failed, will retry: PLC is not "
                      "configured for this PC (ST-0500)."),
            std::string::npos);

  // A truncated JSON file makes is_plc_configured answer false and get_plc_config report the parse
  // error.
  test::write_file(dir_ / "Configuration" / "plc_config.json", "{\"ST-0500\": [1, 2");
  EXPECT_EQ(invoke("is_plc_configured"), R"({"ok":false})");
  EXPECT_TRUE(starts_with(invoke("get_plc_config"), R"({"err":"JSON error: )"));
}

TEST_F(PlcCommands, ArgumentRules) {
  struct Row {
    std::string command;
    std::string args;
    std::string key;
  };
  // Each row is refused while checking its arguments: a missing or non-boolean "on", a wrong-typed
  // or null config, an incomplete config, a negative or fractional trigger_count, or a missing
  // scanSource.
  const std::vector<Row> refused = {
      {"set_plc_alert_io", "{}", "on"},
      {"set_plc_alert_io", R"({"on":1})", "on"},
      {"set_plc_alert_io", R"({"on":"true"})", "on"},
      {"set_plc_alert_io", R"({"on":true,"config":5})", "config"},
      {"read_plc_io", "{}", "config"},
      {"read_plc_io", R"({"config":null})", "config"},
      {"test_plc_connection", R"({"config":"COM3"})", "config"},
      {"save_plc_config", R"({"config":null})", "config"},
      {"save_plc_config", R"({"config":{"port_name":"COM3"}})", "config"},
      {"append_plc_trigger_test_log",
       R"({"filePath":"x","row":{"event":"E","trigger_count":-1,)"
       R"("unit_count":0,"scan_value":"","scan_source":"",)"
       R"("plc_input":"","mismatch":"No"}})",
       "row"},
      {"append_plc_trigger_test_log",
       R"({"filePath":"x","row":{"event":"E","trigger_count":1.5,)"
       R"("unit_count":0,"scan_value":"","scan_source":"",)"
       R"("plc_input":"","mismatch":"No"}})",
       "row"},
      {"start_plc_trigger_test_log", R"({"pcName":"PC","plcInput":"X7"})", "scanSource"},
  };
  for (const auto& row : refused) {
    const std::string answer = invoke(row.command, row.args);
    EXPECT_TRUE(starts_with(answer, "{\"err\":\"" + arg_error(row.key, row.command))) << answer;
  }
  // The refusals happen before anything runs: no log lines, no PLC requests, no saved
  // configuration.
  EXPECT_EQ(test::read_file(dir_ / "log_error.txt"), "") << "nothing ran";
  EXPECT_EQ(standin_->control("requests"), "") << "nothing reached the PLC";
  EXPECT_FALSE(fs::exists(dir_ / "Configuration" / "plc_config.json"));

  // A configuration that fails validation: its text, and nothing stored.
  std::string zero_timeout = config();
  // 17 is the length of "timeout_ms":1500 with its quotes, so the replacement swaps exactly that
  // key and value.
  zero_timeout.replace(zero_timeout.find("\"timeout_ms\":1500"), 17, "\"timeout_ms\":0");
  EXPECT_EQ(invoke("save_plc_config", "{\"config\":" + zero_timeout + "}"),
            R"({"err":"Timeout must be greater than 0"})");
  EXPECT_EQ(
      invoke("test_plc_connection",
             R"({"config":{"port_name":"COM3","baud_rate":9600,"data_bits":9,"parity":"none",)"
             R"("stop_bits":1,"station_number":0,"message_wait":0,"use_crlf":false,)"
             R"("sum_check":true,"timeout_ms":1500}})"),
      R"({"err":"Data bits must be 7 or 8"})");
}

TEST_F(PlcCommands, SaveReadTestAndAlert) {
  EXPECT_EQ(invoke("save_plc_config", "{\"config\":" + config() + "}"), R"({"ok":null})");
  EXPECT_EQ(invoke("is_plc_configured"), R"({"ok":true})");
  // A successful save also logs the PLC going online on the configured line.
  EXPECT_NE(test::read_file(dir_ / "log_error.txt")
                .find("] PLC status -> online (" + standin_->line() + ")\n"),
            std::string::npos);
  // With X1 and Y0 switched on, the read must report exactly those two as ON.
  standin_->control("set X 1 1");
  standin_->control("set Y 0 1");
  const std::string io = invoke("read_plc_io", "{\"config\":" + config() + "}");
  EXPECT_NE(io.find(R"("raw_message":"X: X0=OFF X1=ON X2=OFF X3=OFF X4=OFF X5=OFF X6=OFF X7=OFF | )"
                    R"(Y: Y0=ON Y1=OFF Y2=OFF Y3=OFF Y4=OFF Y5=OFF")"),
            std::string::npos)
      << io;
  // Reading through the saved configuration gives the same answer as passing it in.
  EXPECT_EQ(invoke("read_plc_io_saved"), io);
  // X0 to X7 read as 01000000, because only X1 is on.
  EXPECT_EQ(invoke("test_plc_connection", "{\"config\":" + config() + "}"),
            "{\"ok\":{\"success\":true,\"message\":\"Connected on " + standin_->line() +
                " [FX2N-14MR] via Modbus RTU (RS232/USB-XC). Station 1, X0 X7=[01000000].\"}}");
  EXPECT_EQ(invoke("probe_plc_connection"), R"({"ok":true})");
  // The saved configuration has alert I/O off, so the command succeeds without touching the PLC.
  EXPECT_EQ(invoke("set_plc_alert_io", "{\"on\":true}"), R"({"ok":null})") << "disabled: silent";
  EXPECT_EQ(invoke("set_plc_alert_io", "{\"on\":true,\"config\":" + config() + "}"),
            R"({"err":"Enable PLC alert I/O (sound/motor) and select a point (e.g. X4) first."})");
  // The point is given in lower case as "y3" and still switches Y3 on.
  EXPECT_EQ(invoke("set_plc_alert_io", "{\"on\":true,\"config\":" +
                                           config(R"(,"use_alert_io":true,"alert_io":"y3")") + "}"),
            R"({"ok":null})");
  EXPECT_EQ(standin_->control("get Y 3"), "1");
}

TEST_F(PlcCommands, SessionHoldsThePortAndKillAppSwitchesTheAlertOff) {
  ASSERT_EQ(invoke("save_plc_config",
                   "{\"config\":" + config(R"(,"use_alert_io":true,"alert_io":"Y4")") + "}"),
            R"({"ok":null})");
  // One process: it opens a session, tries a test connection on the same line, reads the trigger
  // bit, sets the alert and ends.
  const auto lines = session(
      "open_plc_trigger_session\n"
      "test_plc_connection {\"config\":" +
      config() +
      "}\n"
      "read_plc_trigger_bit\n"
      "set_plc_alert_io {\"on\":true}\n"
      "kill_app\n");
  std::vector<std::string> answers;
  for (const auto& l : lines) {
    if (!starts_with(l, "{\"event\"")) answers.push_back(l);
  }
  // Five commands give four answers, since kill_app prints none.
  ASSERT_EQ(answers.size(), 4u) << "kill_app never answers";
  EXPECT_EQ(answers[0], R"({"ok":null})");
  // The test connection cannot open the line while the open session holds it.
  EXPECT_TRUE(starts_with(answers[1], "{\"err\":\"Failed to open " + standin_->line() + ": "))
      << answers[1];
  // The trigger bit X7 is off, so the read answers false.
  EXPECT_EQ(answers[2], R"({"ok":false})");
  EXPECT_EQ(answers[3], R"({"ok":null})");
  EXPECT_EQ(standin_->control("get Y 4"), "0") << "the end of the program switched it off";
  EXPECT_NE(test::read_file(dir_ / "log_error.txt").find("] PLC connection: closed\n"),
            std::string::npos);
}

// The end of the program while the trigger monitor polls: the monitor is stopped and waited
// for, and the process ends with code 0 and no terminate message.
TEST_F(PlcCommands, KillAppWhileTheMonitorPolls) {
  ASSERT_EQ(invoke("save_plc_config", "{\"config\":" + config() + "}"), R"({"ok":null})");
  test::write_file(dir_ / "session.txt",
                   "start_plc_trigger_monitor\n"
                   "is_plc_connected\n"
                   "probe_plc_connection\n"
                   "kill_app\n");
  // Standard error is merged into the output, so a terminate message would be caught by the check
  // below.
  auto r = test::run_process({"/bin/sh", "-c", "exec \"$0\" --stdin < \"$1\" 2>&1",
                              BRYL_INVOKE_PATH, (dir_ / "session.txt").string()},
                             with_appimage());
  EXPECT_EQ(r.exit_code, 0) << r.out;
  std::vector<std::string> answers;
  for (const auto& l : r.lines) {
    // Only answer lines are kept; event lines are dropped.
    if (starts_with(l, "{\"ok\"") || starts_with(l, "{\"err\"")) answers.push_back(l);
  }
  EXPECT_EQ(r.out.find("terminate"), std::string::npos) << r.out;
  // Start answers null, and both connection checks answer true while the monitor is running.
  EXPECT_EQ(answers,
            (std::vector<std::string>{R"({"ok":null})", R"({"ok":true})", R"({"ok":true})"}))
      << r.out;
  EXPECT_NE(standin_->control("requests"), "") << "the monitor polled";
}

TEST_F(PlcCommands, TriggerTestLogCommands) {
  const std::string answer =
      invoke("start_plc_trigger_test_log",
             R"({"pcName":"ST-0500","plcInput":"X7","scanSource":"Keyence"})");
  // The returned path must lie under the log_debug folder in the program's directory.
  ASSERT_TRUE(starts_with(answer, "{\"ok\":\"" + (dir_ / "log_debug").string() + "/")) << answer;
  const std::string path = nlohmann::json::parse(answer)["ok"].get<std::string>();
  const std::string row =
      R"({"event":"Unit Scan","trigger_count":0,"unit_count":1,"scan_value":"SN1",)"
      R"("scan_source":"Keyence","plc_input":"X7","mismatch":"Yes","extra":1})";
  EXPECT_EQ(
      invoke("append_plc_trigger_test_log",
             nlohmann::json({{"filePath", path}, {"row", nlohmann::json::parse(row)}}).dump()),
      R"({"ok":null})");
  const std::string text = test::read_file(path);
  // The row's fields are written in their fixed order after a first cell, and "extra" leaves no
  // trace.
  EXPECT_NE(text.find(",Unit Scan,0,1,SN1,Keyence,X7,Yes\n"), std::string::npos) << text;
  // A path outside log_debug is refused, and the error names it.
  const std::string outside = (dir_ / "Configuration" / "db.json").string();
  EXPECT_EQ(
      invoke("append_plc_trigger_test_log",
             nlohmann::json({{"filePath", outside}, {"row", nlohmann::json::parse(row)}}).dump()),
      "{\"err\":\"Log file is outside the log_debug folder: " + outside + "\"}");
}

}  // namespace
}  // namespace bryl
