/*
 * Tests the command dispatcher against an app assembled with a headless backend: lookup by exact
 * name, the error texts for bad arguments, commands answered at once or as runtime tasks, the
 * ordered queue of record-file jobs, and the full command table. An answer may come back on
 * another thread, so each call passes an AnswerBox responder and waits on it. Entries a test
 * builds with at_once, as_task or record_file_task are run directly through their run member.
 * Calls by name go through the app's handle_call and the table lookup.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "commands/record_file_task.h"
#include "services/settings/settings_records.h"
#include "shell/headless/headless_backend.h"
#include "startup/dispatcher.h"
#include "startup/run.h"

namespace bryl {
namespace {

using nlohmann::ordered_json;

// Collects the one answer of a call, from whichever thread gives it.
struct AnswerBox {
  // Guards answers, because the responder may run on a runtime thread while the test thread waits.
  std::mutex mutex;
  std::condition_variable cv;
  // A vector keeps any extra answer instead of overwriting; wait returns the first one.
  std::vector<CommandAnswer> answers;

  // The lambda captures this, so the box must outlive the call and must stay at one address.
  std::function<void(CommandAnswer)> responder() {
    return [this](CommandAnswer a) {
      std::lock_guard lock(mutex);
      answers.push_back(std::move(a));
      cv.notify_all();
    };
  }
  CommandAnswer wait() {
    std::unique_lock lock(mutex);
    // Waits at most ten seconds; the predicate also covers an answer that arrived before the wait
    // began.
    cv.wait_for(lock, std::chrono::seconds(10), [&] { return !answers.empty(); });
    // A timeout becomes a failure answer reading "no answer", so a hung command fails its
    // expectation instead of blocking the run.
    return answers.empty() ? CommandAnswer::failure("no answer") : answers.front();
  }
};

class DispatcherTest : public ::testing::Test {
 protected:
  // A fresh app is built per test from the full builder without a window; every call in the
  // fixture reaches it.
  shell::App app_ =
      assemble_app_builder().build(shell::AppContext{}, std::make_unique<shell::HeadlessBackend>());

  // Runs an entry that need not be in the table, so a test can wrap a stub handler under a real
  // command name.
  CommandAnswer call(const CommandEntry& entry, shell::CallBody body) {
    AnswerBox box;
    shell::CommandCall c{std::string(entry.name), std::move(body), box.responder()};
    entry.run(app_, c);
    return box.wait();
  }

  // Goes through the table lookup in handle_call; when no body is given, an empty JSON object is
  // sent.
  CommandAnswer call(const std::string& name, shell::CallBody body = ordered_json::object()) {
    AnswerBox box;
    app_.handle_call(shell::CommandCall{name, std::move(body), box.responder()});
    return box.wait();
  }
};

TEST_F(DispatcherTest, NamesMatchOnlyAsExactWholeByteStrings) {
  EXPECT_EQ(call("get_app_version").value, "0.3.3");
  // Each near miss differs from a real name by letter case, a trailing space, or a missing or
  // extra byte. "kill_ap" is 7 bytes and the padded name is 40, each one byte outside the 8 to 39
  // byte range of real names.
  for (const char* name :
       {"Kill_app", "kill_app ", "KILL_APP", "get_app_versio", "get_app_version2", "kill_ap",
        "get_app_version_padding_to_forty_bytes!!", ""}) {
    auto answer = call(name);
    EXPECT_FALSE(answer.ok) << name;
    // The refused name is echoed whole in the not-found text, even when it is empty.
    EXPECT_EQ(answer.value, "Command " + std::string(name) + " not found");
  }
  // A prefix of a real name finds no entry.
  EXPECT_EQ(find_command("kill_ap"), nullptr);
  EXPECT_NE(find_command("kill_app"), nullptr);
}

// Stub handlers, one per argument type; each returns something derived from its argument, so the
// answer shows the argument reached the handler.
Result<std::string> echo_path(CommandEnv&, std::string path) {
  return "probed " + path;
}
Result<Unit> takes_port(CommandEnv&, std::uint16_t) {
  return Unit{};
}
Result<std::string> takes_record(CommandEnv&, MapShareRequest r) {
  return r.url;
}
Result<bool> takes_optional(CommandEnv&, std::optional<bool> flag) {
  return flag.has_value();
}
asio::awaitable<Result<std::string>> task_echo(CommandEnv&, std::string path) {
  co_return "task " + path;
}

TEST_F(DispatcherTest, ArgumentErrorTexts) {
  // Wraps echo_path under a real command's name, with one required string read from the key path.
  auto probe = at_once("test_records_path", echo_path, Arg<std::string>{"path"});
  struct Row {
    shell::CallBody body;
    const char* answer;
  };
  // Errors read invalid args `key` for command `name`: reason. A bytes payload is refused for a
  // keyed argument, and the last row shows an extra key such as state is ignored.
  const Row rows[] = {
      {ordered_json::object(),
       "invalid args `path` for command `test_records_path`: command test_records_path missing "
       "required key path"},
      {ordered_json::parse(R"({"path":5})"),
       "invalid args `path` for command `test_records_path`: invalid type: integer `5`, expected "
       "a string"},
      {std::vector<std::uint8_t>{'x'},
       "invalid args `path` for command `test_records_path`: command test_records_path expected a "
       "value for key path but the IPC call used a bytes payload"},
      {ordered_json::parse(R"({"path":"/x","state":{"x":1}})"), "probed /x"},
  };
  for (const auto& row : rows) EXPECT_EQ(call(probe, row.body).value, row.answer);

  auto port = at_once("start_keyence_scanner_listener", takes_port, Arg<std::uint16_t>{"port"});
  // Each value is refused: 70000 and -1 fall outside 0 to 65535, 1.5 is not whole, and "9004" is a
  // string.
  for (const char* bad : {"70000", "-1", "1.5", "\"9004\""}) {
    auto answer = call(port, ordered_json::parse(std::string(R"({"port":)") + bad + "}"));
    EXPECT_FALSE(answer.ok);
    // An rfind at position 0 returns 0 only when the text begins with the prefix, so only the
    // shared start of the differing reasons is checked.
    EXPECT_EQ(answer.value.get<std::string>().rfind(
                  "invalid args `port` for command `start_keyence_scanner_listener`: invalid ", 0),
              0u)
        << bad;
  }
  EXPECT_TRUE(call(port, ordered_json::parse(R"({"port":9004})")).ok);

  auto record = at_once("map_linux_share", takes_record, Arg<MapShareRequest>{"request"});
  // A record argument reports its first missing field by name.
  EXPECT_EQ(call(record, ordered_json::parse(R"({"request":{}})")).value,
            "invalid args `request` for command `map_linux_share`: missing field `url`");

  auto optional = at_once("check_app_update", takes_optional, OptionalArg<bool>{"startupLog"});
  // Both an absent key and a null value give an empty optional, so the handler answers false; only
  // a present value answers true.
  EXPECT_EQ(call(optional, ordered_json::object()).value, false);
  EXPECT_EQ(call(optional, ordered_json::parse(R"({"startupLog":null})")).value, false);
  EXPECT_EQ(call(optional, ordered_json::parse(R"({"startupLog":true})")).value, true);
}

TEST_F(DispatcherTest, TaskCommandsAnswerFromTheRuntime) {
  // A coroutine handler is checked with the same argument texts as an at_once entry before it
  // runs.
  auto task = as_task("test_read_keyence", task_echo, Arg<std::string>{"path"});
  EXPECT_EQ(call(task, ordered_json::parse(R"({"path":"p"})")).value, "task p");
  EXPECT_EQ(call(task, ordered_json::object()).value,
            "invalid args `path` for command `test_read_keyence`: command test_read_keyence "
            "missing required key path");
}

// Record-file commands queue on the runtime: the page's saves reach the files in call order,
// and a job that throws answers with its own text, as a blocking command's does.
TEST_F(DispatcherTest, RecordFileJobsRunInCallOrderAndAnswerAThrowWithItsText) {
  std::mutex mutex;
  std::vector<std::string> ran;
  auto append = record_file_task(
      "update_file_from_operation_0400",
      [&](CommandEnv&, std::string batch) -> Result<std::string> {
        if (batch == "throws") throw std::runtime_error("disk gone");
        // B-1 sleeps 50 ms and B-2 not at all, so if jobs overlapped, B-2 would be recorded first.
        // The recorded order shows each job waits for the one before it.
        std::this_thread::sleep_for(std::chrono::milliseconds(batch == "B-1" ? 50 : 0));
        std::lock_guard lock(mutex);
        ran.push_back(batch);
        return batch;
      },
      Arg<std::string>{"batchNumber"});
  // Each box sits behind a unique_ptr so it keeps its address as the vector grows; its responder
  // captured this, and the mutex cannot move.
  std::vector<std::unique_ptr<AnswerBox>> boxes;
  for (const char* batch : {"B-1", "B-2", "throws", "B-3"}) {
    boxes.push_back(std::make_unique<AnswerBox>());
    shell::CommandCall c{"update_file_from_operation_0400", ordered_json{{"batchNumber", batch}},
                         boxes.back()->responder()};
    // All four jobs are queued before any answer is awaited.
    append.run(app_, c);
  }
  std::vector<std::string> answers;
  // to_line renders an answer as a one-key JSON line: ok on success and err on failure.
  for (auto& box : boxes) answers.push_back(box->wait().to_line());
  EXPECT_EQ(answers, (std::vector<std::string>{R"({"ok":"B-1"})", R"({"ok":"B-2"})",
                                               R"({"err":"disk gone"})", R"({"ok":"B-3"})"}));
  // The throwing job records nothing, and B-3 still runs after it.
  EXPECT_EQ(ran, (std::vector<std::string>{"B-1", "B-2", "B-3"}));
}

// The station's 104 commands, each with its mode and page arguments, and nothing else. The three
// print routes run as tasks: their checks may wait on a network folder.
TEST(CommandTable, HoldsExactlyTheStationsCommands) {
  // Each argument is its key plus whether it is required; false marks an optional one, such as
  // startupLog.
  struct Expected {
    const char* name;
    CommandMode mode;
    std::vector<ArgInfo> args;
  };
  const std::vector<Expected> expected = {
      {"get_app_version", CommandMode::AtOnce, {}},
      {"get_platform_info", CommandMode::AtOnce, {}},
      {"list_local_ips", CommandMode::AtOnce, {}},
      {"list_usb_devices", CommandMode::AtOnce, {}},
      {"kill_app", CommandMode::Task, {}},
      {"get_db_config", CommandMode::AtOnce, {}},
      {"save_db_config", CommandMode::AtOnce, {{"connectionDetail", true}}},
      {"check_db_status", CommandMode::Task, {}},
      {"connect_db_handler", CommandMode::Task, {{"connectionDetail", true}}},
      {"reconnect_db", CommandMode::Task, {}},
      {"get_db_query_tables", CommandMode::AtOnce, {}},
      {"get_db_query_columns", CommandMode::Task, {{"tableKey", true}}},
      {"query_db_rows",
       CommandMode::Task,
       {{"tableKey", true}, {"column", true}, {"value", true}, {"contains", true}}},
      {"delete_db_rows",
       CommandMode::Task,
       {{"tableKey", true}, {"ids", true}, {"password", true}}},
      {"get_scanned_warn_sound", CommandMode::AtOnce, {}},
      {"save_scanned_warn_sound", CommandMode::AtOnce, {{"config", true}}},
      {"get_scanned_warn_criteria", CommandMode::AtOnce, {}},
      {"save_scanned_warn_criteria", CommandMode::AtOnce, {{"config", true}}},
      {"get_records_path_config", CommandMode::AtOnce, {}},
      {"test_records_path", CommandMode::AtOnce, {{"path", true}}},
      {"save_records_path_config", CommandMode::AtOnce, {{"config", true}}},
      {"check_share_status", CommandMode::AtOnce, {}},
      {"get_linux_share_status", CommandMode::AtOnce, {}},
      {"map_linux_share", CommandMode::Task, {{"request", true}}},
      {"unmap_linux_share", CommandMode::Task, {}},
      {"import_operation_record_file", CommandMode::AtOnce, {{"source", true}}},
      {"check_file_operation_is_open", CommandMode::Task, {{"fileName", true}}},
      {"check_file_barcode_is_open", CommandMode::Task, {{"fileName", true}}},
      {"read_log_file", CommandMode::Task, {}},
      {"insert_db_from_operation_0390", CommandMode::Task, {{"payload", true}}},
      {"update_db_record_from_operation_0390",
       CommandMode::Task,
       {{"id", true}, {"payload", true}}},
      {"update_db_from_operation_0390", CommandMode::Task, {{"id", true}, {"value", true}}},
      {"get_data_for_mapping_operation_0390", CommandMode::Task, {}},
      {"get_dataentry_form_0390", CommandMode::Task, {}},
      {"resolve_last_sn_0390", CommandMode::Task, {{"partNumber", true}}},
      {"get_last_sn_operation_from_db_0390", CommandMode::Task, {{"partNumber", true}}},
      {"get_last_sn_operation_from_file_0390", CommandMode::Task, {{"partNumber", true}}},
      {"update_db_from_operation_0400", CommandMode::Task, {{"id", true}, {"operateBy", true}}},
      {"update_db_from_operation_0500",
       CommandMode::Task,
       {{"id", true}, {"value1", true}, {"value2", true}, {"value3", true}, {"value4", true}}},
      {"insert_barcode_reading_0500", CommandMode::Task, {{"data", true}}},
      {"update_db_from_operation_0610",
       CommandMode::Task,
       {{"id", true}, {"operateBy", true}, {"diffTime", true}}},
      {"get_data_batch_sn", CommandMode::Task, {{"value", true}}},
      {"get_0500_lat_scan_time", CommandMode::Task, {{"value", true}}},
      {"add_more_work_week", CommandMode::Task, {{"columnName", true}, {"cellValue", true}}},
      {"get_work_week", CommandMode::Task, {}},
      {"save_tb_mater_data_to_file", CommandMode::Task, {}},
      {"save_tb_barcode_matrix_to_file", CommandMode::Task, {}},
      {"read_tb_mater_data", CommandMode::Task, {}},
      {"read_tb_barcode_matrix", CommandMode::Task, {}},
      {"get_keyence_config", CommandMode::AtOnce, {}},
      {"save_keyence_config", CommandMode::AtOnce, {{"config", true}}},
      {"is_keyence_configured", CommandMode::AtOnce, {}},
      {"is_keyence_connected", CommandMode::AtOnce, {}},
      {"start_keyence_scanner_listener", CommandMode::Task, {{"ip", true}, {"port", true}}},
      {"stop_keyence_scanner_listener", CommandMode::Task, {}},
      {"restart_keyence_scanner_listener", CommandMode::Task, {}},
      {"probe_keyence_connection", CommandMode::Task, {}},
      {"test_read_keyence", CommandMode::Task, {{"ip", true}, {"port", true}}},
      {"start_read_sr1000", CommandMode::Task, {}},
      {"check_path_exists", CommandMode::Task, {{"path", true}}},
      {"get_serial_access_status", CommandMode::AtOnce, {}},
      {"grant_serial_access", CommandMode::Task, {}},
      {"get_keyence_network_status", CommandMode::AtOnce, {}},
      {"apply_keyence_netplan", CommandMode::Task, {{"interface", true}, {"address", true}}},
      {"remove_keyence_netplan", CommandMode::Task, {}},
      {"insert_file_from_operation_0390", CommandMode::Task, {{"payload", true}, {"flag", true}}},
      {"update_record_file_by_batch_0390",
       CommandMode::Task,
       {{"batchNumber", true}, {"payload", true}, {"flag", true}}},
      {"get_batch_record_from_file_0390", CommandMode::Task, {{"batchNumber", true}}},
      {"update_file_from_operation_0390",
       CommandMode::Task,
       {{"fileName", true}, {"batchNumber", true}, {"newValue", true}, {"flag", true}}},
      {"update_file_from_operation_0400",
       CommandMode::Task,
       {{"fileName", true}, {"batchNumber", true}, {"operateBy", true}, {"flag", true}}},
      {"update_file_from_operation_0500",
       CommandMode::Task,
       {{"fileName", true},
        {"batchNumber", true},
        {"value1", true},
        {"value2", true},
        {"value3", true},
        {"value4", true},
        {"flag", true}}},
      {"insert_barcode_file_from_operation_0500",
       CommandMode::Task,
       {{"data", true}, {"flag", true}}},
      {"update_file_from_operation_0610",
       CommandMode::Task,
       {{"fileName", true},
        {"batchNumber", true},
        {"operateBy", true},
        {"diffTime", true},
        {"flag", true}}},
      {"get_limit_settings", CommandMode::Task, {}},
      {"read_json_limit_file", CommandMode::Task, {{"filename", true}}},
      {"save_json_limit_file", CommandMode::Task, {{"filename", true}, {"payload", true}}},
      {"check_app_update", CommandMode::Task, {{"startupLog", false}}},
      {"apply_app_update", CommandMode::Task, {}},
      {"get_bartender_config", CommandMode::Task, {}},
      {"save_bartender_config", CommandMode::Task, {{"config", true}}},
      {"list_btw_files", CommandMode::Task, {{"folderPath", true}}},
      {"read_format_bartender_config", CommandMode::Task, {{"filename", true}}},
      {"save_format_bartender_config", CommandMode::Task, {{"filename", true}, {"payload", true}}},
      // Off the window's thread: their existence checks may wait on a network folder.
      {"run_bartender_csv",
       CommandMode::Task,
       {{"bartenderPath", true},
        {"formatPath", true},
        {"csvOutputPath", true},
        {"values", true},
        {"quantity", true}}},
      {"run_bartender_xml",
       CommandMode::Task,
       {{"bartenderPath", true}, {"formatPath", true}, {"xmlOutputPath", true}, {"values", true}}},
      {"run_bartender_xml_and_print",
       CommandMode::Task,
       {{"printerName", true},
        {"bartenderPath", true},
        {"formatPath", true},
        {"xmlOutputPath", true},
        {"values", true}}},
      {"get_plc_config", CommandMode::AtOnce, {}},
      {"is_plc_configured", CommandMode::AtOnce, {}},
      {"list_plc_serial_ports", CommandMode::AtOnce, {}},
      {"is_plc_connected", CommandMode::AtOnce, {}},
      {"stop_plc_trigger_monitor", CommandMode::AtOnce, {}},
      {"save_plc_config", CommandMode::Task, {{"config", true}}},
      {"test_plc_connection", CommandMode::Task, {{"config", true}}},
      {"probe_plc_connection", CommandMode::Task, {}},
      {"read_plc_io", CommandMode::Task, {{"config", true}}},
      {"read_plc_io_saved", CommandMode::Task, {}},
      {"open_plc_trigger_session", CommandMode::Task, {{"config", false}}},
      {"read_plc_trigger_bit", CommandMode::Task, {}},
      {"close_plc_trigger_session", CommandMode::Task, {}},
      {"start_plc_trigger_monitor", CommandMode::Task, {}},
      {"stop_plc_connection", CommandMode::Task, {}},
      {"set_plc_alert_io", CommandMode::Task, {{"on", true}, {"config", false}}},
      {"start_plc_trigger_test_log",
       CommandMode::AtOnce,
       {{"pcName", true}, {"plcInput", true}, {"scanSource", true}}},
      {"append_plc_trigger_test_log", CommandMode::AtOnce, {{"filePath", true}, {"row", true}}},
  };
  auto table = command_table();
  // The sizes match and every distinct expected name is found, so the table holds exactly these
  // commands.
  ASSERT_EQ(table.size(), expected.size());
  for (const auto& e : expected) {
    const CommandEntry* entry = find_command(e.name);
    ASSERT_NE(entry, nullptr) << e.name;
    // The mode and the ordered argument list must match for each command.
    EXPECT_EQ(entry->mode, e.mode) << e.name;
    EXPECT_EQ(entry->args, e.args) << e.name;
  }
  for (const auto& entry : table) {
    // These bounds fit the table: kill_app is 8 bytes and insert_barcode_file_from_operation_0500
    // is 39.
    EXPECT_GE(entry.name.size(), 8u);
    EXPECT_LE(entry.name.size(), 39u);
  }
}

}  // namespace
}  // namespace bryl
