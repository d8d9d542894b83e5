// Fifty batches taken through 0390, 0400, 0500 and 0610 by the commands the pages call, while the
// SQL Server stand-in goes away between requests and comes back at random moments; then the
// resynchronisation. Afterwards every batch is in the database once with every step's values,
// every scan row once, and every file row is "db-on". BRYL_OUTAGE_SEED=N replays the outage
// schedule of a run.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "integration/db_fixture.h"
#include "services/db/db_connect.h"
#include "services/db/sql_query.h"
#include "services/files/csv_dialect.h"
#include "services/records/record_files.h"
#include "services/records/records_location.h"
#include "services/settings/db_config.h"
#include "shell/headless/headless_backend.h"
#include "startup/run.h"
#include "state/db_state.h"

namespace bryl {
namespace {

using namespace std::chrono_literals;
using nlohmann::ordered_json;
using test::run_sync;

// The main loop runs kBatches + 3 rounds, so that the last batch still passes through all four
// steps after its preparation.
constexpr int kBatches = 50;
// Each batch writes this many PASS rows plus one summary row to tb_barcode: 4 rows per batch and
// 200 in all, which the final count checks.
constexpr int kScansPerBatch = 3;
constexpr const char* kPart = "P-OUTAGE";

// Current local time as "YYYY-MM-DD HH:MM:SS". The 19 characters and the terminator fit in the
// 32-byte buffer, and localtime_r is the POSIX reentrant form.
std::string local_now_text() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

// For example, b = 7 gives "OUT-1007". Every b in 0..49 gets a distinct four-digit name.
std::string batch_name(int b) {
  return "OUT-" + std::to_string(1000 + b);
}
// For example, b = 7 and k = 2 give "OUT-1007-C2". The code with k = kScansPerBatch - 1 is the one
// later expected in the record's "2D Barcode Reading" column.
std::string scan_code(int b, int k) {
  return batch_name(b) + "-C" + std::to_string(k);
}
// Unique per batch, so that each batch's summary row can be told apart from the others.
std::string scan_time(int b, int k) {
  // For b = 37 and k = 1, the hour is 10 + 37/30 = 11, the minute is 10 + 37%30 = 17 and the
  // second is 11, giving "2026-12-16 11:17:11". Every part is at least 10, so no zero padding is
  // needed. The pair (b/30, b%30) differs for each b.
  return "2026-12-16 " + std::to_string(10 + b / 30) + ":" + std::to_string(10 + b % 30) + ":" +
         std::to_string(10 + k);
}
// Gives "Total = 3 | Passed = 3 | Failed = 0", the Result text the final check expects on each
// summary row.
std::string summary_result() {
  return "Total = " + std::to_string(kScansPerBatch) +
         " | Passed = " + std::to_string(kScansPerBatch) + " | Failed = 0";
}
// The exposure values differ per batch (2D: 100..149, MBB: 200..249), so each database row can be
// matched against its own batch's value.
std::string exposure_2d(int b) {
  return std::to_string(100 + b);
}
std::string exposure_mbb(int b) {
  return std::to_string(200 + b);
}

// A non-empty BRYL_OUTAGE_SEED is parsed with std::stoul, which throws on non-numeric text.
// Otherwise a fresh seed comes from random_device, so each run differs unless the printed seed is
// given back.
std::uint32_t scenario_seed() {
  if (const char* given = std::getenv("BRYL_OUTAGE_SEED"); given && *given) {
    return static_cast<std::uint32_t>(std::stoul(given));
  }
  return std::random_device{}();
}

// Drives the app's commands the way the station pages would, against a database server that the
// schedule below stops and restarts.
class OutageScenario : public test::SharedStandInTest<OutageScenario> {
 protected:
  void SetUp() override {
    SharedStandInTest::SetUp();
    // A fatal failure in the base SetUp leaves nothing to build on, so setup stops here.
    if (HasFatalFailure()) return;
    // The saved connection detail points the app at the controlled server's port.
    ASSERT_TRUE(save_db_detail(test::standin_detail(standin_->port())).ok());
    // Both tables are emptied, so the final counts see only this run's rows.
    sql_ok("DELETE FROM [BRYL].[dbo].[tb_operation_data]");
    sql_ok("DELETE FROM [BRYL].[dbo].[tb_barcode]");

    // The short watchdog periods let outages and reconnections be noticed within the test's retry
    // and wait limits.
    WatchdogTiming timing;
    timing.pass_period = 200ms;
    timing.ping_timeout = 1s;
    timing.drain_limit = 1s;
    // The headless backend's event callback discards everything; the test reads only command
    // answers.
    app_.emplace(assemble_app_builder(timing).build(
        shell::AppContext{},
        std::make_unique<shell::HeadlessBackend>([](const std::string&, const std::string&) {})));
    // After the setup hooks, SetUp does not return until check_db_status reports online, so the
    // scenario starts connected.
    app_->hooks().setup(*app_);
    ASSERT_TRUE(test::eventually([&] { return online(); }));
  }
  void TearDown() override {
    if (standin_) standin_->control("start");
  }

  // Blocks until the command's callback delivers an answer, or 60 s pass. The answer and the mutex
  // are held by shared_ptr, so a callback arriving after a timed-out wait still writes into live
  // objects.
  CommandAnswer call(const std::string& name, ordered_json body = ordered_json::object()) {
    auto answer = std::make_shared<std::optional<CommandAnswer>>();
    auto done = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
    app_->handle_call(shell::CommandCall{name, std::move(body), [answer, done](CommandAnswer a) {
                                           std::lock_guard lock(done->first);
                                           *answer = std::move(a);
                                           done->second.notify_all();
                                         }});
    std::unique_lock lock(done->first);
    // The predicate covers spurious wakeups and a callback that ran before the wait began.
    if (!done->second.wait_for(lock, 60s, [&] { return answer->has_value(); })) {
      return CommandAnswer::failure("no answer");
    }
    return **answer;
  }
  // Only an ok answer whose value is exactly the string "success" counts. Anything else makes the
  // caller retry.
  bool succeeded(const std::string& name, ordered_json body) {
    CommandAnswer answer = call(name, std::move(body));
    return answer.ok && answer.value == "success";
  }
  bool online() {
    CommandAnswer answer = call("check_db_status");
    const bool is_online = answer.ok && answer.value == true;
    // The conditional picks which counter is incremented; both feed the summary printed after the
    // outages.
    ++(is_online ? online_looks_ : offline_looks_);
    return is_online;
  }

  // A connection of the test's own, separate from the app's. It is opened on first use and reused
  // afterwards; if opening fails, direct_ stays empty and the next call tries again.
  Result<JsonRows> sql(std::string statement, SqlParams params = {}) {
    if (!direct_) {
      auto opened =
          run_sync(runtime_, connect_db(test::standin_detail(standin_->port()),
                                        runtime_.blocking_pool(), test::test_link_options()));
      if (!opened.ok()) return opened.error();
      direct_ = std::move(opened).value();
    }
    return run_sync(runtime_, query_json_rows(*direct_, std::move(statement), std::move(params)));
  }
  void sql_ok(std::string statement) {
    auto done = sql(statement);
    ASSERT_TRUE(done.ok()) << statement << ": " << done.error().display();
  }

  // Every update command is pointed at today's record file, so a batch's steps must all run on one
  // local day.
  std::string todays_file() const { return record_file_name(today_local()); }

  // The batch's record as the page loads it: from the database online, from the record files
  // offline; nullopt while it cannot be found there yet.
  std::optional<ordered_json> load_batch(int b, bool is_online) {
    const std::string batch = batch_name(b);
    // Online, the record comes from the database. Offline, it comes from the record files, scanned
    // for the row whose "Batch Number" matches.
    CommandAnswer answer =
        is_online ? call("get_data_batch_sn", {{"value", batch}}) : call("read_log_file");
    // A failed or non-array answer counts as "not found yet", and the caller retries.
    if (!answer.ok || !answer.value.is_array()) return std::nullopt;
    for (const auto& row : answer.value) {
      if (row.value("Batch Number", ordered_json()) == batch) return row;
    }
    return std::nullopt;
  }

  // The page's database write and the file write that follows it. A retry after a failure sends
  // only the calls that have not yet succeeded, and a file write carries "db-on" only when its
  // database write went through, so that a retry neither doubles rows nor loses them.
  struct StepCalls {
    // Returns true once the database write succeeded; it receives the record loaded in that
    // attempt, for its "ID".
    std::function<bool(const ordered_json& record)> db_write;
    // Receives "db-on" or "db-off" and returns true once the file row is written.
    std::function<bool(const std::string& flag)> file_write;
  };
  void take_step(const std::string& step, const std::function<StepCalls()>& make, int b,
                 bool needs_record) {
    bool db_done = false;
    bool file_done = false;
    auto calls = make();
    // At most 2000 attempts with 20 ms pauses; the loop ends only when the file write succeeds.
    for (int attempt = 0; !file_done; ++attempt) {
      ASSERT_LT(attempt, 2000) << "batch " << batch_name(b) << " never got through";
      if (attempt > 0) std::this_thread::sleep_for(20ms);
      const bool is_online = online();
      // Steps that need no record get an empty object, so they never wait on load_batch.
      std::optional<ordered_json> record = ordered_json::object();
      if (needs_record) record = load_batch(b, is_online);
      if (!record) continue;
      // The database write is tried only while online and only until it first succeeds. After that
      // it is never resent, even if the next attempts find the server offline.
      if (is_online && !db_done) {
        if (!calls.db_write(*record)) continue;
        db_done = true;
      }
      // The flag tells the resynchronisation whether this save still has to reach the database.
      file_done = calls.file_write(db_done ? "db-on" : "db-off");
      // Counts saves that only the resynchronisation can carry; the test later requires at least
      // one per step.
      if (file_done && !db_done) ++offline_saves_[step];
    }
  }

  void prepare_0390(int b) {
    ordered_json payload = {{"Part Number", kPart},
                            {"Batch Number", batch_name(b)},
                            {"Prepare 2D Date", local_now_text()},
                            {"Prepare 2D By", "prep"}};
    bool db_done = false;
    bool file_done = false;
    bool file_flag_on = false;
    // The loop normally ends when both writes succeeded. The offline branch can instead return
    // once the file row carries "db-off".
    for (int attempt = 0; !(db_done && file_done); ++attempt) {
      ASSERT_LT(attempt, 2000) << "batch " << batch_name(b) << " never got prepared";
      if (attempt > 0) std::this_thread::sleep_for(20ms);
      if (!online()) {
        // The database insert is dropped: the file row flagged "db-off" brings it later.
        if (!file_done) {
          // The first offline attempt writes the file row flagged "db-off".
          file_done = succeeded("insert_file_from_operation_0390",
                                {{"payload", payload}, {"flag", "db-off"}});
        } else if (file_flag_on) {
          // The file row went out "db-on" in an earlier online attempt whose database insert
          // failed. It is updated to "db-off" so the resynchronisation inserts it; once this
          // succeeds, file_flag_on becomes false.
          file_flag_on = !succeeded("update_file_from_operation_0390",
                                    {{"fileName", todays_file()},
                                     {"batchNumber", batch_name(b)},
                                     {"newValue", payload["Prepare 2D Date"]},
                                     {"flag", "db-off"}});
        }
        if (file_done && !file_flag_on) {
          ++offline_saves_["0390"];
          // Only batches whose database insert never succeeded are recorded; the end of the test
          // checks that each has exactly one row.
          if (!db_done) prepared_offline_only_.push_back(b);
          return;
        }
        continue;
      }
      // Online the page sends both at once; either may succeed alone.
      std::optional<CommandAnswer> file_answer;
      std::thread file_call;
      if (!file_done) {
        // The thread captures by reference. It is joined before the loop iteration ends, so
        // file_answer is only read after the thread has finished.
        file_call = std::thread([&] {
          file_answer =
              call("insert_file_from_operation_0390", {{"payload", payload}, {"flag", "db-on"}});
        });
      }
      // Runs on this thread while the file insert runs on the other, so the two requests overlap
      // as the page sends them.
      if (!db_done) db_done = succeeded("insert_db_from_operation_0390", {{"payload", payload}});
      if (file_call.joinable()) {
        file_call.join();
        file_done = file_answer->ok && file_answer->value == "success";
        // Remembers that the file row said "db-on", in case the database insert fails and an
        // offline attempt must flip it.
        file_flag_on = file_done;
      }
    }
  }

  void oven_0400(int b) {
    // The lambdas capture b by reference. This holds because take_step calls make and both calls
    // before oven_0400 returns.
    take_step(
        "0400",
        [&] {
          return StepCalls{[&](const ordered_json& record) {
                             return succeeded("update_db_from_operation_0400",
                                              {{"id", record["ID"]}, {"operateBy", "oven"}});
                           },
                           [&](const std::string& flag) {
                             return succeeded("update_file_from_operation_0400",
                                              {{"fileName", todays_file()},
                                               {"batchNumber", batch_name(b)},
                                               {"operateBy", "oven"},
                                               {"flag", flag}});
                           }};
        },
        b, true);
  }

  // Three PASS rows, then a summary row with empty batch and code cells and the last scan's time.
  // All four carry the record ID, or "-" when the record came from the files.
  ordered_json scan_rows(int b, const std::string& id) {
    ordered_json rows = ordered_json::array();
    for (int k = 0; k < kScansPerBatch; ++k) {
      rows.push_back({batch_name(b), scan_code(b, k), id, scan_time(b, k), "PASS"});
    }
    rows.push_back({"", "", id, scan_time(b, kScansPerBatch - 1), summary_result()});
    return rows;
  }

  // "Save Data" with "Auto Load" off: the scan rows and the summary, then the record's 2D scan
  // columns from the last row.
  void scan_0500(int b) {
    // One flag per call, so that a retry resends only the calls that have not yet succeeded.
    bool readings_done = false;
    bool readings_file_done = false;
    bool last_done = false;
    bool last_file_done = false;
    const std::string last_code = scan_code(b, kScansPerBatch - 1);
    const std::string last_time = scan_time(b, kScansPerBatch - 1);
    for (int attempt = 0; !last_file_done; ++attempt) {
      ASSERT_LT(attempt, 2000) << "batch " << batch_name(b) << " never got scanned";
      if (attempt > 0) std::this_thread::sleep_for(20ms);
      const bool is_online = online();
      auto record = load_batch(b, is_online);
      if (!record) continue;
      const std::string id = is_online ? record->value("ID", "-") : "-";
      const ordered_json data = scan_rows(b, id);
      // The readings go to the database only if their file rows have not been written yet. Once
      // the file rows exist (possibly "db-off"), the database insert is left to the
      // resynchronisation, so the rows are not stored twice.
      if (is_online && !readings_done && !readings_file_done) {
        if (!succeeded("insert_barcode_reading_0500", {{"data", data}})) continue;
        readings_done = true;
      }
      if (!readings_file_done) {
        if (!succeeded("insert_barcode_file_from_operation_0500",
                       {{"data", data}, {"flag", readings_done ? "db-on" : "db-off"}})) {
          continue;
        }
        readings_file_done = true;
      }
      if (is_online && !last_done) {
        // Writes the last scan's code, time, operator and 2D exposure into the batch's record,
        // found by the "ID" loaded in this attempt.
        if (!succeeded("update_db_from_operation_0500", {{"id", (*record)["ID"]},
                                                         {"value1", last_code},
                                                         {"value2", last_time},
                                                         {"value3", "scan"},
                                                         {"value4", exposure_2d(b)}})) {
          continue;
        }
        last_done = true;
      }
      last_file_done =
          succeeded("update_file_from_operation_0500", {{"fileName", todays_file()},
                                                        {"batchNumber", batch_name(b)},
                                                        {"value1", last_code},
                                                        {"value2", last_time},
                                                        {"value3", "scan"},
                                                        {"value4", exposure_2d(b)},
                                                        {"flag", last_done ? "db-on" : "db-off"}});
      // Only the record update's outcome is counted for 0500, not that of the readings.
      if (last_file_done && !last_done) ++offline_saves_["0500"];
    }
  }

  void pack_0610(int b) {
    take_step(
        "0610",
        [&] {
          return StepCalls{
              [&](const ordered_json& record) {
                return succeeded(
                    "update_db_from_operation_0610",
                    {{"id", record["ID"]}, {"operateBy", "mbb"}, {"diffTime", exposure_mbb(b)}});
              },
              [&](const std::string& flag) {
                return succeeded("update_file_from_operation_0610", {{"fileName", todays_file()},
                                                                     {"batchNumber", batch_name(b)},
                                                                     {"operateBy", "mbb"},
                                                                     {"diffTime", exposure_mbb(b)},
                                                                     {"flag", flag}});
              }};
        },
        b, true);
  }

  // True when the app's resynchronisation reports no work in progress.
  bool resync_idle() { return !app_->state<DbState>().resync->busy(); }

  // Lists every operation and barcode file row not flagged "db-on", plus every file that fails to
  // read. An empty list means the resynchronisation has carried everything.
  std::vector<std::string> flags_not_on() {
    std::vector<std::string> out;
    for (const auto& path : list_operation_record_files()) {
      auto table = read_record_file(path);
      if (!table.ok()) {
        out.push_back(path.string() + ": " + table.error().display());
        continue;
      }
      const auto& header = table->header;
      // Column positions are taken from the header, not fixed.
      const auto flag = static_cast<std::size_t>(std::find(header.begin(), header.end(), "Flag") -
                                                 header.begin());
      const auto batch = static_cast<std::size_t>(
          std::find(header.begin(), header.end(), "Batch Number") - header.begin());
      for (const auto& row : table->rows) {
        // Cells are stored in spreadsheet text form and are unwrapped before the comparison.
        if (record_csv::unwrap_excel_text(row[flag]) != "db-on") {
          std::string cells;
          for (std::size_t i = 0; i < row.size(); ++i) {
            // Names each non-empty cell, so a failure message shows the whole row.
            if (!row[i].empty()) cells += " " + header[i] + "=" + row[i];
          }
          out.push_back("operation " + record_csv::unwrap_excel_text(row[batch]) + ":" + cells);
        }
      }
    }
    for (const auto& path : list_barcode_record_files()) {
      auto table = read_record_file(path);
      if (!table.ok()) {
        out.push_back(path.string() + ": " + table.error().display());
        continue;
      }
      for (const auto& row : table->rows) {
        // In barcode files the flag is the sixth cell. A row with fewer than six cells counts as
        // not on.
        if (row.size() < 6 || row[5] != "db-on") out.push_back("barcode " + row[0] + " " + row[1]);
      }
    }
    return out;
  }

  // Per step, the saves whose file write went out "db-off", for the resynchronisation to carry.
  std::map<std::string, int> offline_saves_;
  // Batches whose database row only the resynchronisation can have written.
  std::vector<int> prepared_offline_only_;
  // Number of times check_db_status answered true and false, printed to show how the outages fell.
  int online_looks_ = 0;
  int offline_looks_ = 0;
  test::ProgramPlace place_;
  Runtime runtime_;
  std::unique_ptr<SqlConnection> direct_;
  // Optional, so that SetUp can build the app after the base fixture and the saved configuration
  // are ready.
  std::optional<shell::App> app_;
};

// The stand-in is stopped and started on a seeded schedule while the page works.
class OutageSchedule {
 public:
  // The thread starts at once. Outages begin as soon as the object exists and go on until
  // finish().
  OutageSchedule(test::StandIn& standin, std::uint32_t seed) : standin_(standin), random_(seed) {
    thread_ = std::thread([this] { run(); });
  }
  // The destructor also covers an early return from the test, so the thread is joined and the
  // server is started again.
  ~OutageSchedule() { finish(); }
  // Can run twice (explicitly, then from the destructor): join happens only while joinable, and
  // "start" is simply sent again.
  void finish() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    standin_.control("start");
  }
  int outages() const { return outages_; }

 private:
  void run() {
    // Up periods last 300–2000 ms and down periods 300–1500 ms, both drawn from the seeded
    // generator.
    std::uniform_int_distribution<int> up_ms(300, 2000);
    std::uniform_int_distribution<int> down_ms(300, 1500);
    while (!stop_) {
      // When stopped mid-pause, the loop returns without changing the server's state; finish()
      // then starts it.
      if (!pause(up_ms(random_))) return;
      // Never between a commit and its answer: a station cannot tell a commit whose answer was
      // lost from one that failed, so such a cut could store a Save twice.
      standin_.control("stop-between");
      ++outages_;
      if (!pause(down_ms(random_))) return;
      standin_.control("start");
    }
  }
  // Sleeps in 5 ms slices, so finish() waits at most one slice rather than a whole period.
  bool pause(int ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      if (stop_) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

  test::StandIn& standin_;
  // Seeded, so a given seed reproduces the same sequence of up and down durations.
  std::mt19937 random_;
  // Atomic, because the test thread writes it while the schedule thread reads it.
  std::atomic<bool> stop_{false};
  std::atomic<int> outages_{0};
  std::thread thread_;
};

TEST_F(OutageScenario, NothingLostOrDoubledAcrossOutages) {
  const std::uint32_t seed = scenario_seed();
  std::cout << "outage scenario seed: " << seed << " (BRYL_OUTAGE_SEED=" << seed << " replays it)"
            << std::endl;
  // Stores the seed in the test's XML report as well as printing it.
  RecordProperty("seed", std::to_string(seed));

  {
    // The inner scope ends the schedule before the checks, with the server left running.
    OutageSchedule schedule(*standin_, seed);
    // The operator's pace between two saves, so that the outages fall across every step.
    std::mt19937 pace(seed + 1);
    std::uniform_int_distribution<int> think_ms(20, 80);
    auto think = [&] { std::this_thread::sleep_for(std::chrono::milliseconds(think_ms(pace))); };
    // Batches overlap as on a line: while one is packed the next ones are at the earlier steps.
    for (int round = 0; round < kBatches + 3; ++round) {
      if (int b = round - 3; b >= 0 && b < kBatches) {
        pack_0610(b);
        think();
      }
      if (int b = round - 2; b >= 0 && b < kBatches) {
        scan_0500(b);
        think();
      }
      if (int b = round - 1; b >= 0 && b < kBatches) {
        oven_0400(b);
        think();
      }
      if (round < kBatches) {
        prepare_0390(round);
        think();
      }
      // A failed ASSERT inside a helper returns only from that helper, so the test stops here
      // instead of continuing.
      if (HasFatalFailure()) return;
    }
    // Stops the outages and starts the server, so the resynchronisation can run.
    schedule.finish();
    std::cout << "outages: " << schedule.outages() << "; check_db_status true " << online_looks_
              << " times, false " << offline_looks_ << " times; offline saves:";
    for (const auto& [step, count] : offline_saves_) std::cout << " " << step << " " << count;
    std::cout << std::endl;
  }
  // Without an outage reaching every step the scenario shows nothing about the resynchronisation.
  for (const char* step : {"0390", "0400", "0500", "0610"}) {
    EXPECT_GT(offline_saves_[step], 0) << "no offline save at " << step << " (seed " << seed << ")";
  }
  ASSERT_FALSE(prepared_offline_only_.empty())
      << "no batch was prepared while the database was away (seed " << seed << ")";

  // The stand-in is back: the watchdog reconnects and runs the resynchronisation.
  ASSERT_TRUE(test::eventually([&] { return online() && resync_idle(); }, 60s));
  // Then waits until every file row reads "db-on". The list is taken again for the message if this
  // times out.
  ASSERT_TRUE(test::eventually([&] { return resync_idle() && flags_not_on().empty(); }, 30s))
      << "rows not marked db-on: " << testing::PrintToString(flags_not_on());

  // The connection opened before the outages is no longer usable; the next sql() call opens a
  // fresh one.
  direct_.reset();  // the test's own link went down with the stand-in
  auto operations =
      sql("SELECT [Batch Number], [Part Number], [Prepare 2D Date], [Oven Time Out Record], "
          "[2D Barcode Reading], [EXP_TIME_Last 2DSCAN], [ExposureTime(Minute)_2D], "
          "[MBB Packing Time Record by Serial], [ExposureTime(Minute)_MBB], "
          "[Oven Time Out Record By], [EXP_TIME_Last 2DSCAN By], [MBB Packing Time Record By] "
          "FROM [BRYL].[dbo].[tb_operation_data] ORDER BY [ID]");
  ASSERT_TRUE(operations.ok()) << operations.error().display();
  // Rows are grouped by batch in ID order, so a doubled insert shows as two rows under one batch.
  std::map<std::string, std::vector<ordered_json>> by_batch;
  for (const auto& row : operations.value()) {
    by_batch[row["Batch Number"].get<std::string>()].push_back(row);
  }
  // Exactly 50 batch names, so no unexpected batch was written.
  EXPECT_EQ(by_batch.size(), static_cast<std::size_t>(kBatches));
  // Their rows reached the database after they were saved: a resynchronisation ran since.
  for (int b : prepared_offline_only_) {
    EXPECT_EQ(by_batch[batch_name(b)].size(), 1u)
        << batch_name(b) << " was prepared offline and never resynchronised";
  }
  // A time must be a non-empty string that does not start with "1900", which these tests treat as
  // an unset date.
  auto is_time = [](const ordered_json& v) {
    return v.is_string() && !v.get<std::string>().empty() &&
           v.get<std::string>().rfind("1900", 0) != 0;
  };
  for (int b = 0; b < kBatches; ++b) {
    const auto& rows = by_batch[batch_name(b)];
    // Exactly one row per batch: the batch was neither lost nor stored twice.
    ASSERT_EQ(rows.size(), 1u) << batch_name(b) << ": " << ordered_json(rows).dump();
    const auto& row = rows.front();
    EXPECT_EQ(row["Part Number"], kPart) << row.dump();
    EXPECT_TRUE(is_time(row["Prepare 2D Date"])) << row.dump();
    EXPECT_TRUE(is_time(row["Oven Time Out Record"])) << row.dump();
    EXPECT_EQ(row["2D Barcode Reading"], scan_code(b, kScansPerBatch - 1)) << row.dump();
    EXPECT_TRUE(is_time(row["EXP_TIME_Last 2DSCAN"])) << row.dump();
    EXPECT_EQ(row["ExposureTime(Minute)_2D"], exposure_2d(b)) << row.dump();
    EXPECT_TRUE(is_time(row["MBB Packing Time Record by Serial"])) << row.dump();
    EXPECT_EQ(row["ExposureTime(Minute)_MBB"], exposure_mbb(b)) << row.dump();
    EXPECT_EQ(row["Oven Time Out Record By"], "oven") << row.dump();
    EXPECT_EQ(row["EXP_TIME_Last 2DSCAN By"], "scan") << row.dump();
    EXPECT_EQ(row["MBB Packing Time Record By"], "mbb") << row.dump();
  }

  auto scans =
      sql("SELECT [Batch no.], [2D Barcode], [Scan Time], [Result] FROM "
          "[BRYL].[dbo].[tb_barcode]");
  ASSERT_TRUE(scans.ok()) << scans.error().display();
  std::map<std::string, int> scan_count;
  for (const auto& row : scans.value()) {
    std::string key;
    // Each row becomes a key: its cells in the SELECT's column order, each followed by "|", with
    // non-strings dumped as JSON.
    for (const auto& [name, value] : row.items())
      key += (value.is_string() ? value.get<std::string>() : value.dump()) + "|";
    ++scan_count[key];
  }
  std::size_t expected_rows = 0;
  // Each distinct key appears once, so no scan row was doubled.
  for (const auto& [key, count] : scan_count) {
    EXPECT_EQ(count, 1) << key;
  }
  // Rebuilds the key of each expected row. For b = 0, the summary key is "||2026-12-16
  // 10:10:12|Total = 3 | Passed = 3 | Failed = 0|".
  for (int b = 0; b < kBatches; ++b) {
    for (int k = 0; k <= kScansPerBatch; ++k) {
      ++expected_rows;
      const bool summary = k == kScansPerBatch;
      const std::string time = scan_time(b, summary ? kScansPerBatch - 1 : k);
      const std::string key = (summary ? std::string() : batch_name(b)) + "|" +
                              (summary ? std::string() : scan_code(b, k)) + "|" + time + "|" +
                              (summary ? summary_result() : std::string("PASS")) + "|";
      EXPECT_EQ(scan_count.count(key), 1u) << "missing scan row " << key;
    }
  }
  // 50 batches × (3 scans + 1 summary) = 200 rows; together with the per-key checks, nothing extra
  // was stored.
  EXPECT_EQ(scans->size(), expected_rows);
}

}  // namespace
}  // namespace bryl
