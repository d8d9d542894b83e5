// The record-file commands of the four steps through the real dispatcher and the command driver.
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <regex>

#include "services/records/records_location.h"
#include "services/records/share_file_lock.h"
#include "shell/headless/headless_backend.h"
#include "startup/dispatcher.h"
#include "startup/run.h"
#include "support/test_support.h"

namespace bryl {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// Names the record file for today's local date.
std::string today_name() {
  return record_file_name(today_local());
}
// Takes the first seven characters of today's date written with '-', which are the year and month
// of the folder the day files go in.
std::string month_folder() {
  return format_record_date(today_local(), '-').substr(0, 7);
}

// Runs the command driver's session mode with `lines` on its standard input.
test::ProcessResult run_session(const fs::path& station, const std::vector<std::string>& lines,
                                std::map<std::string, std::string> env = {}) {
  // Each call starts a new driver process. The session lines go through a file, one per line, on
  // its standard input.
  const fs::path input = station / "session.txt";
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  test::write_file(input, text);
  env["APPIMAGE"] = (station / "bryl").string();
  if (!fs::exists(station / "bryl")) test::write_file(station / "bryl", "");
  return test::run_process({BRYL_INVOKE_PATH, "--stdin"}, env, input);
}

// Each test gets a new temporary folder, with LOCALAPPDATA kept inside it and a fixed computer
// name.
class StepFileCommands : public ::testing::Test {
 protected:
  test::TempDir dir_;
  // These paths rely on dir_ being declared, and so built, before them.
  fs::path station_ = dir_ / "station";
  fs::path records_ = station_ / "BRYL_Records";
  std::map<std::string, std::string> env_{{"LOCALAPPDATA", (dir_ / "local").string()},
                                          {"COMPUTERNAME", "ST-1"}};
  // Returns the driver's output lines, one answer line per command that is answered.
  std::vector<std::string> answers(const std::vector<std::string>& lines) {
    auto r = run_session(station_, lines, env_);
    return r.lines;
  }
};

// Each step's command runs through its file path offline. 0610 is sent with "db-on", yet the row's
// last cell reads db-off, because each write sets the Flag cell and 0390 writes last.
TEST_F(StepFileCommands, ABatchThroughTheFourStepsOffline) {
  const std::string file = today_name();
  auto out = answers({
      R"J(insert_file_from_operation_0390 {"payload":{"Batch Number":"B-1","Part Number":"0042",)J"
      R"J("Input 2D Barcode (Start)":"A\"1","Operate by":"OP0390"},"flag":"db-off"})J",
      R"J(get_batch_record_from_file_0390 {"batchNumber":"B-1"})J",
      R"J(update_file_from_operation_0400 {"fileName":")J" + file +
          R"J(","batchNumber":"B-1","operateBy":"OP0400","flag":"db-off"})J",
      R"J(update_file_from_operation_0500 {"fileName":")J" + file +
          R"J(","batchNumber":"B-1","value1":"QR1","value2":"2025-03-07 10:00:00","value3":"S",)J"
          R"J("value4":"61","flag":"db-off"})J",
      R"J(insert_barcode_file_from_operation_0500 {"data":[["B-1","QR1","-",)J"
      R"J(" 2025-03-07 10:00:00+07:00 ","OK"]],"flag":"db-off"})J",
      R"J(update_file_from_operation_0610 {"fileName":")J" + file +
          R"J(","batchNumber":"B-1","operateBy":"OP0610","diffTime":"","flag":"db-on"})J",
      R"J(update_file_from_operation_0390 {"fileName":")J" + file +
          R"J(","batchNumber":"B-1","newValue":"2025-03-07 11:00:00","flag":"db-off"})J",
      R"J(check_file_operation_is_open {"fileName":")J" + file + R"J("})J",
      R"J(check_file_barcode_is_open {"fileName":")J" + file + R"J("})J",
      R"J(update_file_from_operation_0400 {"fileName":")J" + file +
          R"J(","batchNumber":"B-404","operateBy":"x","flag":"db-off"})J",
  });
  ASSERT_EQ(out.size(), 10u);
  EXPECT_EQ(out[0], R"J({"ok":"success"})J");
  // The batch lookup answers an array of records; its first record also names the day file it came
  // from.
  auto record = ordered_json::parse(out[1])["ok"][0];
  EXPECT_EQ(record["Part Number"], "0042");
  EXPECT_EQ(record["Input 2D Barcode (Start)"], "A\"1");
  EXPECT_EQ(record["Prepare 2D By"], "OP0390");
  EXPECT_EQ(record["_source_file"], file);
  for (int i = 2; i < 7; ++i) EXPECT_EQ(out[i], R"J({"ok":"success"})J") << i;
  // Neither day file is held open by another program, so both checks answer false.
  EXPECT_EQ(out[7], R"J({"ok":false})J");
  EXPECT_EQ(out[8], R"J({"ok":false})J");
  // A batch that is not in the day file is answered with this error code.
  EXPECT_EQ(out[9], R"J({"err":"RECORD_NOT_ON_THIS_PC"})J");

  const std::string day = test::read_file(records_ / month_folder() / file);
  // Time cells are written as ="..." formulas with their quotes doubled. Masking them makes the
  // rest of the row comparable, and the header line is skipped before comparing.
  const std::regex time_cell(R"J(=""\d{4}-\d\d-\d\d \d\d:\d\d:\d\d"")J");
  const std::string masked = std::regex_replace(day, time_cell, "=\"\"T\"\"");
  EXPECT_EQ(masked.substr(masked.find('\n') + 1),
            "," + std::string("\"=\"\"0042\"\"\",,,\"=\"\"B-1\"\"\"") + std::string(23, ',') +
                "\"=\"\"T\"\"\",\"=\"\"OP0390\"\"\"" + std::string(10, ',') +
                "\"=\"\"A\"\"\"\"1\"\"\",,\"=\"\"T\"\"\",\"=\"\"OP0400\"\"\",\"=\"\"QR1\"\"\","
                "\"=\"\"T\"\"\",\"=\"\"S\"\"\",\"=\"\"61\"\"\",\"=\"\"T\"\"\","
                "\"=\"\"OP0610\"\"\",,\"=\"\"T\"\"\",\"=\"\"db-off\"\"\"\n");
  // The barcode file is plain CSV without formula cells, with the Flag column added. The scan time
  // is trimmed and loses its offset, while the "-" matrix id is kept as it was sent.
  EXPECT_EQ(test::read_file(station_ / "BRYL_Barcode_Records" / month_folder() / file),
            "Batch no.,2D Barcode,Matrix ID,Scan Time,Result,Flag\n"
            "B-1,QR1,-,2025-03-07 10:00:00,OK,db-off\n");

  // A new process reads the log and finds the one row, with its inner quote intact.
  auto logged = answers({"read_log_file"});
  ASSERT_EQ(logged.size(), 1u);
  auto rows = ordered_json::parse(logged[0])["ok"];
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["Flag"], "db-off");
  EXPECT_EQ(rows[0]["Input 2D Barcode (Start)"], "A\"1");
}

// Each refusal is decided from the arguments alone: types, a missing flag, the date and day in the
// file name, non-JSON text, and rows of the wrong length. Rows are counted from 1, and one bad row
// refuses the whole list, even when the rows before it are valid.
TEST_F(StepFileCommands, BadInputIsRefusedBeforeAnythingIsWritten) {
  const std::string file = today_name();
  auto out = answers({
      R"J(insert_file_from_operation_0390 {"payload":{"Batch Number":1},"flag":"db-on"})J",
      R"J(insert_file_from_operation_0390 {"payload":["Batch Number"],"flag":"db-on"})J",
      R"J(insert_file_from_operation_0390 {"payload":{"Batch Number":"B"}})J",
      R"J(update_file_from_operation_0400 {"fileName":")J" + file +
          R"J(","batchNumber":"B","operateBy":7,"flag":"db-on"})J",
      R"J(insert_barcode_file_from_operation_0500 {"data":[["a",1]],"flag":"db-on"})J",
      R"J(insert_barcode_file_from_operation_0500 {"data":"x","flag":"db-on"})J",
      R"J(check_file_operation_is_open {"fileName":"Record_2025_13_01.csv"})J",
      R"J(update_file_from_operation_0500 {"fileName":"Record_2025_03.csv","batchNumber":"B",)J"
      R"J("value1":"","value2":"","value3":"","value4":"","flag":"db-on"})J",
      R"J(insert_file_from_operation_0390 not json)J",
      R"J(insert_barcode_file_from_operation_0500 {"data":[["B1"]],"flag":"db-on"})J",
      R"J(insert_barcode_file_from_operation_0500 {"data":[["B","QR1","-","t","OK"],["B","QR2"]],)J"
      R"J("flag":"db-on"})J",
      R"J(insert_barcode_file_from_operation_0500 {"data":[["B","QR1","-","t","OK","db-on"]],)J"
      R"J("flag":"db-on"})J",
  });
  ASSERT_EQ(out.size(), 12u);
  const std::vector<std::string> starts = {
      R"J({"err":"invalid args `payload` for command `insert_file_from_operation_0390`)J",
      R"J({"err":"invalid args `payload` for command `insert_file_from_operation_0390`)J",
      R"J({"err":"invalid args `flag` for command `insert_file_from_operation_0390`)J",
      R"J({"err":"invalid args `operateBy` for command `update_file_from_operation_0400`)J",
      R"J({"err":"invalid args `data` for command `insert_barcode_file_from_operation_0500`)J",
      R"J({"err":"invalid args `data` for command `insert_barcode_file_from_operation_0500`)J",
      R"J({"err":"Invalid date in filename"})J",
      R"J({"err":"Invalid day in filename"})J",
      R"J({"err":"bryl-invoke: the arguments are not JSON)J",
      R"J({"err":"Row 1 of data has 1 item, expected 5 (Batch no., 2D Barcode, Matrix ID, )J"
      R"J(Scan Time, Result)"})J",
      R"J({"err":"Row 2 of data has 2 items, expected 5 (Batch no., 2D Barcode, Matrix ID, )J"
      R"J(Scan Time, Result)"})J",
      R"J({"err":"Row 1 of data has 6 items, expected 5 (Batch no., 2D Barcode, Matrix ID, )J"
      R"J(Scan Time, Result)"})J",
  };
  for (std::size_t i = 0; i < starts.size(); ++i) {
    EXPECT_TRUE(out[i].starts_with(starts[i])) << out[i];
  }
  // Neither records folder exists afterwards, so no refusal created a file or folder.
  EXPECT_FALSE(fs::exists(records_));
  EXPECT_FALSE(fs::exists(station_ / "BRYL_Barcode_Records"));

  // Batch numbers with blanks, quotes, Thai text and 4,000 characters are stored and found as
  // they are.
  const std::vector<std::string> batches = {" B 1 ", "B\"q\"", "ล็อต-๑", std::string(4000, 'x')};
  // Each batch runs in a session of its own, insert first and then lookup, and comes back
  // character for character.
  for (const auto& batch : batches) {
    ordered_json insert = {{"payload", {{"Batch Number", batch}}}, {"flag", "db-off"}};
    ordered_json get = {{"batchNumber", batch}};
    auto r = answers({"insert_file_from_operation_0390 " + insert.dump(),
                      "get_batch_record_from_file_0390 " + get.dump()});
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0], R"J({"ok":"success"})J");
    EXPECT_EQ(ordered_json::parse(r[1])["ok"][0]["Batch Number"], batch);
  }
}

// The blank input line gets no answer, which is why only two answers are expected for the three
// lines.
TEST_F(StepFileCommands, TheDriverStartsTheStationBeforeTheSession) {
  const fs::path input = station_ / "session.txt";
  test::write_file(input, "get_app_version\n\nread_log_file {}\n");
  test::write_file(station_ / "bryl", "");
  auto env = env_;
  env["APPIMAGE"] = (station_ / "bryl").string();
  const fs::path errors = station_ / "stderr.txt";
  auto r = test::run_process({BRYL_INVOKE_PATH, "--start", "--stdin"}, env, input, errors);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  // Standard output is the protocol alone; the watchdog's console lines go to standard error.
  for (const auto& l : r.lines) {
    const auto line = ordered_json::parse(l, nullptr, false);
    ASSERT_TRUE(line.is_object()) << l;
    std::vector<std::string> keys;
    for (const auto& [key, value] : line.items()) keys.push_back(key);
    const bool protocol = keys == std::vector<std::string>{"event", "payload"} ||
                          keys == std::vector<std::string>{"ok"} ||
                          keys == std::vector<std::string>{"err"};
    EXPECT_TRUE(protocol) << l;
  }
  EXPECT_NE(test::read_file(errors).find("Watchdog started, initial status: false"),
            std::string::npos)
      << test::read_file(errors);
  // The database-status event of false has to appear before the first answer, so the start
  // finishes before any command is answered.
  std::vector<std::string> answers;
  bool status_before_answers = false;
  for (const auto& l : r.lines) {
    if (l == R"J({"event":"db-status-changed","payload":false})J" && answers.empty()) {
      status_before_answers = true;
    }
    if (l.starts_with(R"J({"ok")J") || l.starts_with(R"J({"err")J")) answers.push_back(l);
  }
  EXPECT_TRUE(status_before_answers) << r.out;
  ASSERT_EQ(answers.size(), 2u) << r.out;
  EXPECT_EQ(answers[1], R"J({"ok":[]})J");
  // The connection attempt is logged in the station folder.
  EXPECT_NE(test::read_file(station_ / "log_error.txt").find("Connecting database..."),
            std::string::npos);
}

// A window-less application whose calls are made without waiting for each other, as the scan
// page makes its saves.
class OverlappingSaves : public StepFileCommands {
 protected:
  void SetUp() override { test::write_file(station_ / "bryl", ""); }
  // These members are declared before app_, so APPIMAGE and LOCALAPPDATA are already set in this
  // process when the app is built.
  test::ScopedEnv appimage_{"APPIMAGE", (station_ / "bryl").string()};
  test::ScopedEnv cache_{"LOCALAPPDATA", (dir_ / "local").string()};
  // The headless backend's callback receives two strings and drops them; only command answers are
  // collected.
  shell::App app_ = assemble_app_builder().build(
      shell::AppContext{},
      std::make_unique<shell::HeadlessBackend>([](const std::string&, const std::string&) {}));
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> answers_;

  // handle_call does not wait for the command to finish. The answer callback may run on another
  // thread, so the answers are stored under the mutex and waiters are woken.
  void start(const std::string& name, ordered_json body) {
    app_.handle_call(shell::CommandCall{name, std::move(body), [this](CommandAnswer a) {
                                          std::lock_guard lock(mutex_);
                                          answers_.push_back(a.value.dump());
                                          cv_.notify_all();
                                        }});
  }
  // Waits up to 60 seconds for exactly count answers and fails the test when they do not arrive in
  // time.
  void wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    ASSERT_TRUE(
        cv_.wait_for(lock, std::chrono::seconds(60), [&] { return answers_.size() == count; }));
  }
};

TEST_F(OverlappingSaves, KeepTheirOrder) {
  const fs::path day = records_ / month_folder() / today_name();
  // The day file starts with a header and one row for batch B, so that each update rewrites that
  // row.
  test::write_file(day,
                   "Batch Number,2D Barcode Reading,EXP_TIME_Last 2DSCAN,EXP_TIME_Last 2DSCAN By,"
                   "ExposureTime(Minute)_2D,Flag\n=\"B\",,,,,\n");
  constexpr int kScans = 200;
  // Two hundred scan-and-update pairs are started without waiting for any answer.
  for (int i = 0; i < kScans; ++i) {
    const std::string n = std::to_string(i);
    start("insert_barcode_file_from_operation_0500",
          {{"data", {{"B", "QR" + n, "-", "t", "OK"}}}, {"flag", "db-off"}});
    start("update_file_from_operation_0500", {{"fileName", today_name()},
                                              {"batchNumber", "B"},
                                              {"value1", "QR" + n},
                                              {"value2", "t"},
                                              {"value3", "op"},
                                              {"value4", n},
                                              {"flag", "db-off"}});
  }
  wait_for(2 * kScans);
  // Each answer is the JSON string "success", dumped with its quotes.
  for (const auto& a : answers_) EXPECT_EQ(a, "\"success\"");
  // The row holds the values of the last update started (199), so the updates were applied in the
  // order they were started.
  EXPECT_EQ(test::read_file(day),
            "Batch Number,2D Barcode Reading,EXP_TIME_Last 2DSCAN,EXP_TIME_Last 2DSCAN By,"
            "ExposureTime(Minute)_2D,Flag\n\"=\"\"B\"\"\",\"=\"\"QR199\"\"\",\"=\"\"t\"\"\","
            "\"=\"\"op\"\"\",\"=\"\"199\"\"\",\"=\"\"db-off\"\"\"\n");
  std::ifstream in(station_ / "BRYL_Barcode_Records" / month_folder() / today_name());
  std::string line;
  std::getline(in, line);
  // After the header, the barcode lines appear in the order the scans were started, from 0 to 199.
  for (int i = 0; i < kScans; ++i) {
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "B,QR" + std::to_string(i) + ",-,t,OK,db-off");
  }
}

// Three stations, each a process with its own program folder, saving steps into one shared day
// file at the same time, from a lock that a station left when it died.
TEST_F(StepFileCommands, StationsOnOneSharedDayFileLoseNoRow) {
  const fs::path share = dir_ / "share";
  fs::create_directories(share);
  constexpr int kStations = 3;
  constexpr int kBatches = 40;
  constexpr std::size_t kRows = kStations * kBatches;
  std::vector<fs::path> stations = {dir_ / "st-a", dir_ / "st-b", dir_ / "st-c"};
  for (const auto& st : stations) {
    // Each station's configuration points its records into the shared folder.
    test::write_file(st / "Configuration" / "records_path.json",
                     R"J({"shared_path":)J" + test::json_quoted(share.string()) +
                         R"J(,"mode":"shared_folder"})J");
  }
  const fs::path day = share / "BRYL_Records" / month_folder() / today_name();
  // A lock file left by another station is written beforehand and dated two minutes back, so the
  // stations must take it over before they can save.
  test::write_file(share_lock_path(day), "ST-9 4242 2025-03-07 08:00:00\n");
  fs::last_write_time(share_lock_path(day),
                      fs::file_time_type::clock::now() - std::chrono::minutes(2));
  // Each station creates its own batches, then stamps 0400 on them.
  std::vector<std::vector<std::string>> sessions(kStations);
  // Each station makes 40 batches, each with an insert, a scan and a 0400 stamp, for 120 commands
  // per station.
  for (int s = 0; s < kStations; ++s) {
    for (int i = 0; i < kBatches; ++i) {
      ordered_json insert = {
          {"payload", {{"Batch Number", "S" + std::to_string(s) + "-" + std::to_string(i)}}},
          {"flag", "db-off"}};
      sessions[s].push_back("insert_file_from_operation_0390 " + insert.dump());
      ordered_json scan = {{"data", {{"S" + std::to_string(s), std::to_string(i), "-", "t", "OK"}}},
                           {"flag", "db-off"}};
      sessions[s].push_back("insert_barcode_file_from_operation_0500 " + scan.dump());
      ordered_json oven = {{"fileName", today_name()},
                           {"batchNumber", "S" + std::to_string(s) + "-" + std::to_string(i)},
                           {"operateBy", "ST" + std::to_string(s)},
                           {"flag", "db-off"}};
      sessions[s].push_back("update_file_from_operation_0400 " + oven.dump());
    }
  }
  std::vector<test::ProcessResult> results(kStations);
  std::vector<std::thread> threads;
  for (int s = 0; s < kStations; ++s) {
    // Each thread runs one station's whole session as its own process, so the three write the
    // shared files at the same time.
    threads.emplace_back([&, s] {
      auto env = env_;
      env["COMPUTERNAME"] = "ST-" + std::to_string(s);
      results[s] = run_session(stations[s], sessions[s], env);
    });
  }
  for (auto& t : threads) t.join();
  for (int s = 0; s < kStations; ++s) {
    // Every command got exactly one answer, and every answer was success.
    ASSERT_EQ(results[s].lines.size(), sessions[s].size()) << results[s].out;
    for (const auto& l : results[s].lines) EXPECT_EQ(l, R"J({"ok":"success"})J");
  }
  auto rows = run_session(stations[0], {"read_log_file"}, env_);
  auto log = ordered_json::parse(rows.lines.at(0))["ok"];
  // The shared day file holds all 3 × 40 = 120 rows.
  ASSERT_EQ(log.size(), kRows);
  std::set<std::string> batches;
  for (const auto& row : log) {
    batches.insert(row["Batch Number"].get<std::string>());
    // substr(1, 1) of a batch like "S1-7" is the station digit "1", so each 0400 stamp landed on
    // the rows of the station that sent it.
    EXPECT_EQ(row["Oven Time Out Record By"],
              "ST" + row["Batch Number"].get<std::string>().substr(1, 1));
  }
  EXPECT_EQ(batches.size(), kRows);
  const std::string barcodes =
      test::read_file(share / "BRYL_Barcode_Records" / month_folder() / today_name());
  // The barcode file has one newline for its header and one for each of the 120 scans, 121 in all.
  EXPECT_EQ(std::count(barcodes.begin(), barcodes.end(), '\n'), 1 + kStations * kBatches);
  // The lock can be taken again within 100 ms, polling every 5 ms, so no station left it held.
  auto next = lock_shared_file(
      day, {.poll = std::chrono::milliseconds(5), .give_up_after = std::chrono::milliseconds(100)});
  EXPECT_TRUE(next.ok()) << next.error().display();
}

}  // namespace
}  // namespace bryl
