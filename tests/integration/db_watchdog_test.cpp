/*
 * Integration tests that run the database watchdog coroutine on a real runtime and check what it
 * reports through injected hooks. The fixture builds a WatchdogEnv whose emit, start_resync and
 * print_line hooks record into a shared Seen, then spawns run_db_watchdog. The tests then poll
 * those records and the program's log with test::eventually. Tests that need a database detail
 * save it before calling start. Timing is shortened to a 500 ms ping time-out and a 200 ms default
 * pass period.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "integration/db_fixture.h"
#include "services/db/db_connect.h"
#include "services/db/db_watchdog.h"
#include "services/settings/db_config.h"

namespace bryl {
namespace {

using namespace std::chrono_literals;

// What the watchdog told the outside world.
struct Seen {
  // Guards events and printed, which the watchdog's hooks fill from runtime threads while the test
  // thread reads them. resyncs is atomic, so it needs no lock.
  std::mutex mutex;
  std::vector<bool> events;
  std::vector<std::string> printed;
  std::atomic<int> resyncs{0};

  // Each accessor takes the lock and returns a copy, so the test can compare results without
  // racing later pushes.
  std::size_t event_count() {
    std::lock_guard lock(mutex);
    return events.size();
  }
  std::vector<bool> events_now() {
    std::lock_guard lock(mutex);
    return events;
  }
  std::vector<std::string> printed_now() {
    std::lock_guard lock(mutex);
    return printed;
  }
};

class DbWatchdog : public ::testing::Test {
 protected:
  // Builds the hooks and spawns the watchdog, so it is called once per test after any db.json
  // setup. pass_period is handed straight to the watchdog's timing.
  void start(std::chrono::milliseconds pass_period = 200ms) {
    WatchdogEnv env;
    env.client = client_;
    env.pool = &runtime_.blocking_pool();
    // Any event name other than db-status-changed fails the test inside the hook. The payload is
    // stored as a bool, so events reads as the status sequence, for example {true, false, true}
    // for connect, drop and return.
    env.emit = [this](const std::string& event, const nlohmann::ordered_json& payload) {
      ASSERT_EQ(event, "db-status-changed");
      std::lock_guard lock(seen_.mutex);
      seen_.events.push_back(payload.get<bool>());
    };
    // The tests expect one resync per change to connected, the first connection included.
    env.start_resync = [this] { ++seen_.resyncs; };
    env.print_line = [this](const std::string& line) {
      std::lock_guard lock(seen_.mutex);
      seen_.printed.push_back(line);
    };
    env.timing.pass_period = pass_period;
    env.timing.ping_timeout = 500ms;
    env.timing.drain_limit = 5s;
    runtime_.spawn(run_db_watchdog(std::move(env)));
  }

  // Counts whole log lines equal to message, not substrings.
  std::size_t log_count(const std::string& message) {
    auto messages = place_.log_messages();
    return static_cast<std::size_t>(std::count(messages.begin(), messages.end(), message));
  }

  // try_lock keeps the check from blocking while the watchdog holds the client mid-ping. A held
  // mutex reads as false, and test::eventually simply tries again.
  bool holds_connection() {
    auto guard = client_->mutex.try_lock();
    return guard.owns_lock() && client_->connection != nullptr;
  }

  test::ProgramPlace place_;
  Seen seen_;
  std::shared_ptr<DbClient> client_ = std::make_shared<DbClient>();
  // runtime_ is declared last, so it is destroyed before client_, seen_ and place_, which the
  // spawned watchdog's hooks refer to.
  Runtime runtime_;
};

const std::string kNoFile = "Could not find db.json beside the program or in the local cache";

// With no db.json, the first log line is the search notice and every later one is the not-found
// text. Retries keep logging, but the status event and the startup print happen only once, with
// false, and no resync starts.
TEST_F(DbWatchdog, WithoutDbJsonReportsFalseOnceAndRetriesQuietly) {
  start();
  ASSERT_TRUE(test::eventually([&] { return log_count(kNoFile) >= 3; }));
  auto messages = place_.log_messages();
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(messages[0], "Finding file 'db.json'...");
  for (std::size_t i = 1; i < messages.size(); ++i) EXPECT_EQ(messages[i], kNoFile);
  EXPECT_EQ(seen_.events_now(), std::vector<bool>{false});
  EXPECT_EQ(seen_.printed_now(),
            std::vector<std::string>{"📡 Watchdog started, initial status: false"});
  EXPECT_EQ(seen_.resyncs, 0);
}

TEST_F(DbWatchdog, UnreachableServerAtStartIsLoggedAndPrinted) {
  // Nothing listens on this port, so each connect is refused at once.
  const std::uint16_t closed = test::closed_port();
  ASSERT_TRUE(save_db_detail(test::standin_detail(closed)).ok());
  start();
  ASSERT_TRUE(test::eventually([&] { return seen_.event_count() >= 1; }));
  const std::string text =
      "Watchdog Connection Failed: 1. [Network Error] Cannot reach 127.0.0.1:" +
      std::to_string(closed) + ": Connection refused. Check Firewall or Port.";
  EXPECT_EQ(log_count(text), 1u);
  auto printed = seen_.printed_now();
  // The failure line is printed before the startup line and is logged exactly once.
  ASSERT_EQ(printed.size(), 2u);
  EXPECT_EQ(printed[0], "❌ " + text);
  EXPECT_EQ(printed[1], "📡 Watchdog started, initial status: false");
  EXPECT_EQ(seen_.events_now(), std::vector<bool>{false});
  // Later failures while disconnected are not logged.
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(log_count(text), 1u);
  EXPECT_EQ(seen_.event_count(), 1u);
}

TEST_F(DbWatchdog, DropsAfterTwoFailedPingsAndComesBack) {
  test::TempDir folder;
  test::StandIn standin(folder.path());
  // start returns an empty string on success and error text otherwise.
  ASSERT_EQ(standin.start(), "");
  ASSERT_TRUE(save_db_detail(test::standin_detail(standin.port())).ok());
  start();

  ASSERT_TRUE(test::eventually([&] { return seen_.event_count() >= 1; }));
  EXPECT_EQ(seen_.events_now(), std::vector<bool>{true});
  EXPECT_EQ(log_count("Database connected successfully!"), 1u);
  EXPECT_EQ(seen_.printed_now(),
            std::vector<std::string>{"📡 Watchdog started, initial status: true"});
  // The first connected status also starts a resync.
  EXPECT_EQ(seen_.resyncs, 1);

  // Pings now outlast their time-out.
  ASSERT_EQ(standin.control("set slow-ms 3000").rfind("OK", 0), 0u);
  ASSERT_TRUE(test::eventually([&] { return seen_.event_count() >= 2; }));
  EXPECT_EQ(seen_.events_now(), (std::vector<bool>{true, false}));
  EXPECT_EQ(log_count("Database connection lost (Ping failed 2 times)."), 1u);
  EXPECT_EQ(seen_.printed_now().back(), "🔄 Status updated to: Disconnected");

  // Each pass reconnects, and its failed ping drops the new connection again.
  ASSERT_TRUE(test::eventually(
      [&] { return log_count("Database connection lost (Ping failed 3 times).") == 1; }));
  // The third failure is logged, but no event is added because the status is already false.
  EXPECT_EQ(seen_.event_count(), 2u);

  // With the delay removed, the next ping succeeds: the status returns to true, the restore line
  // is logged once and a second resync starts.
  ASSERT_EQ(standin.control("set slow-ms 0").rfind("OK", 0), 0u);
  ASSERT_TRUE(test::eventually([&] { return seen_.event_count() >= 3; }));
  EXPECT_EQ(seen_.events_now(), (std::vector<bool>{true, false, true}));
  EXPECT_EQ(seen_.printed_now().back(), "🔄 Status updated to: Connected. Starting Sync...");
  EXPECT_EQ(log_count("Database connection restored."), 1u);
  EXPECT_EQ(seen_.resyncs, 2);
  EXPECT_TRUE(test::eventually([&] { return holds_connection(); }));
  // rfind at position 0 is a prefix test, so no log line may begin with the reconnect-failed text.
  for (const auto& m : place_.log_messages()) {
    EXPECT_EQ(m.rfind("Database reconnect failed", 0), std::string::npos) << m;
  }
}

// A connection put in place by hand while the watchdog reports the database gone: the page is
// told online, and the loss of that connection is reported again.
TEST_F(DbWatchdog, ReportsTheLossOfAConnectionMadeByHand) {
  test::TempDir folder;
  test::StandIn standin(folder.path());
  ASSERT_EQ(standin.start(), "");
  ASSERT_TRUE(save_db_detail(test::standin_detail(standin.port())).ok());
  ASSERT_EQ(standin.control("stop").rfind("OK", 0), 0u);
  // A one-second period lets roughly two connection-less passes run during the 2.5 s sleep.
  start(1s);
  ASSERT_TRUE(test::eventually([&] { return seen_.event_count() >= 1; }));
  ASSERT_EQ(seen_.events_now(), std::vector<bool>{false});
  // Passes without a connection count as failed pings.
  std::this_thread::sleep_for(2500ms);

  ASSERT_EQ(standin.control("start").rfind("OK", 0), 0u);
  auto made =
      test::run_sync(runtime_, connect_db(test::standin_detail(standin.port()),
                                          runtime_.blocking_pool(), test::test_link_options()));
  ASSERT_TRUE(made.ok()) << made.error().display();
  ASSERT_EQ(standin.control("stop").rfind("OK", 0), 0u);
  // Records into seen_ like the watchdog's own hook, so the hand install's status lands in the
  // same sequence.
  Emitter emit = [this](const std::string&, const nlohmann::ordered_json& payload) {
    std::lock_guard lock(seen_.mutex);
    seen_.events.push_back(payload.get<bool>());
  };
  auto replaced =
      test::run_sync(runtime_, install_db_connection(*client_, std::move(made).value(), emit));
  // Installing the connection reports true even though the watchdog last reported false.
  EXPECT_EQ(seen_.events_now().back(), true);

  // Allows up to 10 s for the watchdog to ping the installed connection, see it fail and report
  // false again.
  ASSERT_TRUE(test::eventually([&] { return !seen_.events_now().back(); }, 10s));
  EXPECT_EQ(seen_.printed_now().back(), "🔄 Status updated to: Disconnected");
}

}  // namespace
}  // namespace bryl
