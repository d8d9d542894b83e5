// The listener against the code-reader stand-in over loopback.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "reader_standin.h"
#include "services/scanner/keyence_listener.h"
#include "services/scanner/keyence_status.h"
#include "support/run_sync.h"
#include "support/test_support.h"

namespace bryl {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The events a service emitted, with a wait for more.
class EventLog {
 public:
  // Each emit records under the mutex and wakes every waiter, so wait_count re-checks after any
  // event.
  Emitter emitter() {
    return [this](const std::string& e, const ordered_json& p) {
      std::lock_guard l(mutex_);
      events_.emplace_back(e, p);
      changed_.notify_all();
    };
  }
  std::vector<std::pair<std::string, ordered_json>> all() {
    std::lock_guard l(mutex_);
    return events_;
  }
  // Filters a snapshot by event name and keeps the emission order.
  std::vector<ordered_json> of(const std::string& name) {
    std::vector<ordered_json> out;
    for (auto& [e, p] : all()) {
      if (e == name) out.push_back(p);
    }
    return out;
  }
  // Recounts matching events under the lock each time the condition wakes. Returns false if fewer
  // than n exist when limit passes.
  bool wait_count(const std::string& name, std::size_t n, std::chrono::milliseconds limit = 10s) {
    std::unique_lock l(mutex_);
    return changed_.wait_for(l, limit, [&] {
      std::size_t count = 0;
      for (auto& [e, p] : events_) count += e == name;
      return count >= n;
    });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::string, ordered_json>> events_;
};

class KeyenceListener : public ::testing::Test {
 protected:
  test::TempDir dir_;
  test::ScopedEnv appimage_{"APPIMAGE", (dir_ / "bryl").string()};
  test::ScopedEnv pc_{"COMPUTERNAME", "ST-0500"};
  test::ScopedEnv cache_{"LOCALAPPDATA", (dir_ / "cache").string()};
  Runtime rt_{2, 1};
  // One listener state per test. start and stop both act on it, and tests read connected and
  // listener from it directly.
  KeyenceListenerState state_ = create_keyence_listener_state();
  EventLog events_;
  Emitter emit_ = events_.emitter();

  void SetUp() override { test::write_file(dir_ / "bryl", ""); }
  // Stops any listener so that none is still running when the fixture's members are destroyed.
  void TearDown() override { stop(); }

  Status start(const std::string& ip, std::uint16_t port, ListenerTiming timing = {}) {
    return test::run_sync(rt_, start_keyence_listener(state_, emit_, ip, port, timing));
  }
  // The status is discarded because tests also stop when nothing is running.
  void stop() { (void)test::run_sync(rt_, stop_keyence_listener(state_, emit_)); }
  std::string log() {
    auto file = dir_ / "log_error.txt";
    // Returns empty until the log file has been written.
    return fs::exists(file) ? test::read_file(file) : "";
  }
  int log_count(const std::string& text) {
    const std::string all = log();
    int n = 0;
    // The search restarts one byte past each match, so overlapping occurrences are counted too.
    for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
    return n;
  }
  // Polls every 20 ms until the count is reached or the limit passes.
  bool wait_log(const std::string& text, int count, std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    while (Clock::now() < until) {
      if (log_count(text) >= count) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
};

TEST_F(KeyenceListener, ChunkedLinesArriveOnceEachInOrder) {
  test::ReaderStandIn reader;
  // The chunks split lines at odd places. CR, LF and CR LF each end a line, empty lines from
  // doubled ends are skipped, spaces around a line are trimmed and a leading NUL is kept. Eight
  // chunks therefore yield six lines.
  reader.set_greeting(
      {"AB", "C\r", "\nDEF\r\nG", "HI\n", "\r\r  ", "JK  \r", "\xFF\r", std::string("\0L\r", 3)},
      5ms);
  ASSERT_TRUE(start(" 127.0.0.1 ", reader.port()).ok());
  ASSERT_TRUE(events_.wait_count("qr-scanned", 6));
  // The extra wait would catch any duplicate or late line beyond the six.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(events_.of("qr-scanned"),
            (std::vector<ordered_json>{"ABC", "DEF", "GHI", "JK", "\xEF\xBF\xBD",
                                       std::string("\0L", 2)}));
  EXPECT_EQ(events_.of("keyence-status-changed"), std::vector<ordered_json>{true});
  // The start line is logged once, with the trimmed IP, after a prefix that ends in a bracket.
  EXPECT_EQ(log_count("] Keyence listener: starting on 127.0.0.1:" + std::to_string(reader.port()) +
                      "\n"),
            1);
  EXPECT_EQ(reader.received(), "") << "the listener only reads";
}

TEST_F(KeyenceListener, TenThousandLinesInOneBurst) {
  test::ReaderStandIn reader;
  std::string burst;
  for (int i = 0; i < 10000; ++i) burst += "SN" + std::to_string(i) + "\r\n";
  reader.set_greeting({burst});
  ASSERT_TRUE(start("127.0.0.1", reader.port()).ok());
  // All 10000 lines sent in one burst must arrive in order with none lost, and the 30 s limit
  // leaves room to emit each.
  ASSERT_TRUE(events_.wait_count("qr-scanned", 10000, 30s));
  auto lines = events_.of("qr-scanned");
  ASSERT_EQ(lines.size(), 10000u);
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(lines[i], "SN" + std::to_string(i));
}

TEST_F(KeyenceListener, AMegabyteWithoutALineEndStaysBounded) {
  test::ReaderStandIn reader;
  reader.set_greeting({std::string(1 << 20, 'x'), "\rNEXT\r"});
  ASSERT_TRUE(start("127.0.0.1", reader.port()).ok());
  ASSERT_TRUE(events_.wait_count("qr-scanned", 2, 20s));
  auto lines = events_.of("qr-scanned");
  // A line with no end is capped at 65536 bytes: the rest up to the CR is dropped and logged once,
  // and the next line is unaffected.
  EXPECT_EQ(lines[0].get<std::string>().size(), 65536u);
  EXPECT_EQ(lines[1], "NEXT");
  EXPECT_EQ(log_count("grew past 65536 bytes without a line end; the rest of it is dropped\n"), 1);
}

TEST_F(KeyenceListener, ClosingMidLineDropsThePartialLineAndReconnects) {
  test::ReaderStandIn reader;
  reader.set_greeting({"OK\rAB"}, 0ms, true);
  ListenerTiming quick;
  // The shorter pause between sessions lets two session errors fit inside the wait.
  quick.retry_pause = 200ms;
  ASSERT_TRUE(start("127.0.0.1", reader.port(), quick).ok());
  const std::string line =
      "] Keyence listener: session error on 127.0.0.1:" + std::to_string(reader.port()) +
      ": Keyence connection closed\n";
  ASSERT_TRUE(wait_log(line, 2, 10s));
  EXPECT_GE(reader.accepted(), 2);
  // Only complete lines are emitted, so every event across reconnects is OK.
  for (auto& l : events_.of("qr-scanned")) EXPECT_EQ(l, "OK") << "AB is never emitted";
  // Every connection gives true, and its end false.
  auto status = events_.of("keyence-status-changed");
  ASSERT_GE(status.size(), 2u);
  EXPECT_EQ(status[0], true);
  EXPECT_EQ(status[1], false);
}

TEST_F(KeyenceListener, ARefusedPortAndANeverAcceptingReaderAreRetriedEveryTwoSeconds) {
  const std::uint16_t refused = test::refused_port();
  ASSERT_TRUE(start("127.0.0.1", refused).ok());
  const std::string failed =
      "Keyence listener: session error on 127.0.0.1:" + std::to_string(refused) +
      ": Keyence connect failed: ";
  const auto began = Clock::now();
  ASSERT_TRUE(wait_log(failed, 2, 8s));
  // Two failures separated by the pause take at least about 2 s from the start, and 1900 ms allows
  // for timing slack.
  EXPECT_GE(Clock::now() - began, 1900ms) << "a pause of 2 s between attempts";
  EXPECT_NE(log().find(failed + "Connection refused\n"), std::string::npos);
  EXPECT_FALSE(state_.connected->load());
  stop();
  // No connect succeeded, so connected never changed and no status event was sent.
  EXPECT_TRUE(events_.all().empty()) << "connected stayed false: no events";

  test::NeverAcceptingReader silent;
  ListenerTiming quick;
  // A 300 ms connect limit makes the never-accepting reader time out quickly, which gives the
  // timeout message instead of a refusal.
  quick.connect_limit = 300ms;
  ASSERT_TRUE(start("127.0.0.1", silent.port(), quick).ok());
  const std::string timeout =
      "] Keyence listener: session error on 127.0.0.1:" + std::to_string(silent.port()) +
      ": Keyence connect timeout: 127.0.0.1:" + std::to_string(silent.port()) + "\n";
  ASSERT_TRUE(wait_log(timeout, 2, 8s));
  EXPECT_TRUE(events_.all().empty());
}

TEST_F(KeyenceListener, StopsWithinAboutTwoSecondsAndTheSecondStopIsSilent) {
  test::ReaderStandIn reader;  // accepts and sends nothing
  ASSERT_TRUE(start("127.0.0.1", reader.port()).ok());
  ASSERT_TRUE(events_.wait_count("keyence-status-changed", 1));
  EXPECT_TRUE(state_.connected->load());
  const auto began = Clock::now();
  stop();
  // Stopping is bounded, taking under 3 s even though the reader sends nothing.
  EXPECT_LT(Clock::now() - began, 3s);
  // After a stop, the listener's running slot is empty.
  EXPECT_FALSE(state_.listener->running.has_value());
  const auto after_first = events_.all();
  EXPECT_EQ(events_.of("keyence-status-changed"), (std::vector<ordered_json>{true, false}));
  EXPECT_EQ(log_count("] Keyence listener: stopped\n"), 1);
  // A second stop finds nothing running, so it adds no events and no second stopped line.
  stop();
  EXPECT_EQ(events_.all(), after_first);
  EXPECT_EQ(log_count("] Keyence listener: stopped\n"), 1);
  EXPECT_EQ(log().find("session error"), std::string::npos) << "an idle reader is no error";
}

TEST_F(KeyenceListener, StartWhileConnectedEmitsFalseThenTrue) {
  test::ReaderStandIn first, second;
  ASSERT_TRUE(start("127.0.0.1", first.port()).ok());
  ASSERT_TRUE(events_.wait_count("keyence-status-changed", 1));
  // Replacing a running listener emits false for the old connection, then true for the new one,
  // and does not log 'stopped'.
  ASSERT_TRUE(start("127.0.0.1", second.port()).ok());
  ASSERT_TRUE(events_.wait_count("keyence-status-changed", 3));
  EXPECT_EQ(events_.of("keyence-status-changed"), (std::vector<ordered_json>{true, false, true}));
  EXPECT_EQ(log_count("Keyence listener: stopped"), 0) << "a replaced listener is not 'stopped'";
  ASSERT_TRUE(second.wait_for_accepted(1, 5s));
  second.send("FROM-SECOND\r");
  first.send("FROM-FIRST\r");
  ASSERT_TRUE(events_.wait_count("qr-scanned", 1));
  // The 300 ms wait gives the first reader's line time to show up if it were still read. Only the
  // new connection's line may appear.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(events_.of("qr-scanned"), std::vector<ordered_json>{"FROM-SECOND"});
}

TEST_F(KeyenceListener, BadArgumentsChangeNothing) {
  test::ReaderStandIn reader;
  ASSERT_TRUE(start("127.0.0.1", reader.port()).ok());
  ASSERT_TRUE(events_.wait_count("keyence-status-changed", 1));
  // The arguments are checked before the running listener is touched: the flag stays true, no
  // event is added and the reader sees no second connection.
  EXPECT_EQ(start(" \t ", 0).error().display(), "Keyence IP address is required");
  EXPECT_EQ(start("127.0.0.1", 0).error().display(), "Keyence port must be greater than 0");
  EXPECT_TRUE(state_.connected->load());
  EXPECT_EQ(events_.all().size(), 1u);
  // The reader's side may count its accept a moment after the listener has connected.
  EXPECT_TRUE(reader.wait_for_accepted(1, 5s));
  EXPECT_EQ(reader.accepted(), 1);
  EXPECT_EQ(log_count("starting on"), 1);
}

TEST_F(KeyenceListener, AListenerLetGoAfterItsStopBoundLeavesItsSuccessorAlone) {
  // The first listener sits in a connect attempt far longer than the stop bound.
  test::NeverAcceptingReader stuck;
  ListenerTiming slow;
  slow.connect_limit = 3s;
  // A 3 s connect far outlasts the 100 ms stop_wait, so the second start stops waiting on the
  // first and goes ahead.
  slow.stop_wait = 100ms;
  ASSERT_TRUE(start("127.0.0.1", stuck.port(), slow).ok());
  std::this_thread::sleep_for(100ms);
  test::ReaderStandIn reader;
  ASSERT_TRUE(start("127.0.0.1", reader.port(), slow).ok());
  ASSERT_TRUE(events_.wait_count("keyence-status-changed", 1));
  // The first one's attempt times out now; it must neither clear the flag nor announce anything.
  std::this_thread::sleep_for(4s);
  // After the first listener's attempt ends, the flag set by the second stays true and there is
  // still only one status event.
  EXPECT_TRUE(state_.connected->load());
  EXPECT_EQ(events_.of("keyence-status-changed"), std::vector<ordered_json>{true});
}

TEST_F(KeyenceListener, NoProbeWhileAListenerRunsAndNoOverwriteByALateProbe) {
  test::ReaderStandIn reader;
  test::write_file(
      dir_ / "Configuration" / "keyence_ip.json",
      R"({"ST-0500":{"ip":"127.0.0.1","port":)" + std::to_string(reader.port()) + "}}");
  ASSERT_TRUE(start("127.0.0.1", reader.port()).ok());
  ASSERT_TRUE(reader.wait_for_accepted(1, 5s));
  ASSERT_TRUE(events_.wait_count("keyence-status-changed", 1));
  // With a listener running, the refresh answers from its connected flag without opening a
  // connection or logging a status change.
  auto probed = test::run_sync(rt_, refresh_keyence_status(state_, emit_));
  ASSERT_TRUE(probed.ok());
  EXPECT_TRUE(*probed);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(reader.accepted(), 1) << "the listener's flag is answered, no connection opened";
  EXPECT_EQ(log().find("Keyence status ->"), std::string::npos);
  stop();

  // A probe that finds no listener, but one starts while it waits for its connect: the probe's
  // result does not overwrite the listener's flag.
  test::NeverAcceptingReader silent;
  test::write_file(
      dir_ / "Configuration" / "keyence_ip.json",
      R"({"ST-0500":{"ip":"127.0.0.1","port":)" + std::to_string(silent.port()) + "}}");
  // The probe runs on the runtime's io context, so the test can start a listener while the probe
  // is still connecting to the silent reader.
  std::promise<Result<bool>> late;
  asio::co_spawn(
      rt_.io(),
      [&]() -> asio::awaitable<void> {
        // The probe gets its own limits, so its connect is still pending when the listener starts
        // 200 ms later.
        late.set_value(co_await refresh_keyence_status(state_, emit_, {1s, 10s}));
      },
      asio::detached);
  std::this_thread::sleep_for(200ms);
  ASSERT_TRUE(start("127.0.0.1", reader.port()).ok());
  ASSERT_TRUE(events_.wait_count("keyence-status-changed", 3));
  auto result = late.get_future().get();
  ASSERT_TRUE(result.ok());
  // The late probe's result is true and the flag stays true. The events hold only the first part's
  // true and false and the new start's true, so the probe emitted nothing.
  EXPECT_TRUE(*result);
  EXPECT_TRUE(state_.connected->load());
  EXPECT_EQ(events_.of("keyence-status-changed"), (std::vector<ordered_json>{true, false, true}));
}

}  // namespace
}  // namespace bryl
