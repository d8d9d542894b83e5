/*
 * Drives the status refresh of the Keyence reader and of the PLC against a temporary program
 * folder. The fixture points APPIMAGE at a file in a temp dir so that Configuration and
 * log_error.txt live there. It sets the station name ST-0500 that keys each settings file and
 * collects every emitted event. refresh_keyence runs the refresh coroutine on the runtime and
 * blocks the test thread until it reports, so each call sees the state left by the one before.
 */
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/ip/tcp.hpp>
#include <future>
#include <mutex>

#include "platform/program_path.h"
#include "runtime/runtime.h"
#include "services/plc/plc_session.h"
#include "services/plc/plc_status.h"
#include "services/scanner/keyence_status.h"
#include "support/listed_ports.h"
#include "support/test_support.h"

namespace bryl {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

class StatusTasks : public ::testing::Test {
 protected:
  test::TempDir dir_;
  // Settings files are read from this folder, beside the program file named by appimage_.
  fs::path config_ = dir_ / "Configuration";
  test::ScopedEnv appimage_{"APPIMAGE", (dir_ / "bryl").string()};
  test::ScopedEnv pc_{"COMPUTERNAME", "ST-0500"};
  test::ScopedEnv cache_{"LOCALAPPDATA", (dir_ / "cache").string()};
  Runtime rt_{2, 1};
  // Guards events_ because the emitter is called from the runtime's threads.
  std::mutex mutex_;
  std::vector<std::pair<std::string, ordered_json>> events_;
  Emitter emit_ = [this](const std::string& e, const ordered_json& p) {
    std::lock_guard l(mutex_);
    events_.emplace_back(e, p);
  };

  // Creates the program file that APPIMAGE names before any test reads configuration.
  void SetUp() override { test::write_file(dir_ / "bryl", ""); }

  std::string log() {
    // A missing log reads as empty, so a test can assert that nothing was logged.
    return fs::exists(dir_ / "log_error.txt") ? test::read_file(dir_ / "log_error.txt") : "";
  }

  bool refresh_keyence(KeyenceListenerState& state) {
    std::promise<bool> result;
    asio::co_spawn(
        rt_.io(),
        [&]() -> asio::awaitable<void> {
          auto r = co_await refresh_keyence_status(
              state, emit_, {std::chrono::seconds(3), std::chrono::seconds(1)});
          // A failed refresh and an offline result both read as false.
          result.set_value(r.ok() && *r);
        },
        asio::detached);
    return result.get_future().get();
  }
};

TEST_F(StatusTasks, KeyenceFollowsTheReaderAndItsSettings) {
  KeyenceListenerState state;
  // With no keyence_ip.json the reader is offline. The state already starts offline, so nothing is
  // emitted or logged.
  EXPECT_FALSE(refresh_keyence(state));
  EXPECT_TRUE(events_.empty());
  EXPECT_EQ(log(), "");

  asio::io_context io;
  // Binding port 0 lets the system pick a free port. The acceptor listens, so a connect attempt
  // succeeds without the test accepting it.
  auto acceptor = std::make_unique<asio::ip::tcp::acceptor>(
      io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  const auto port = acceptor->local_endpoint().port();
  // The ip is padded with spaces. The connect still succeeds, and the log line checked below shows
  // the address as written, spaces included.
  test::write_file(config_ / "keyence_ip.json",
                   R"({"ST-0500":{"ip":" 127.0.0.1 ","port":)" + std::to_string(port) + "}}");
  EXPECT_TRUE(refresh_keyence(state));
  EXPECT_TRUE(refresh_keyence(state));  // no change: nothing more emitted or logged
  ASSERT_EQ(events_.size(), 1u);
  // The single event carries true for online.
  EXPECT_EQ(events_[0].second, true);
  EXPECT_NE(log().find("] Keyence status -> online ( 127.0.0.1 :" + std::to_string(port) + ")\n"),
            std::string::npos);

  // Destroying the acceptor closes the port, so the next connect fails and the status turns
  // offline.
  acceptor.reset();  // the reader goes away
  EXPECT_FALSE(refresh_keyence(state));
  ASSERT_EQ(events_.size(), 2u);
  EXPECT_EQ(events_[1].second, false);
  EXPECT_NE(log().find("Keyence status -> offline"), std::string::npos);

  // The flag is set to true before the settings are removed. This shows that a missing file forces
  // offline and logs "(not configured)" whatever the flag says.
  state.connected->store(true);
  fs::remove(config_ / "keyence_ip.json");
  EXPECT_FALSE(refresh_keyence(state));
  EXPECT_NE(log().find("Keyence status -> offline (not configured)\n"), std::string::npos);

  // A running listener keeps the flag; the refresh only reports it.
  state.connected->store(true);
  state.listener->running = RunningListener{};
  const auto before = events_.size();
  // The event count is taken just before, so this checks that reporting an unchanged flag emits
  // nothing.
  EXPECT_TRUE(refresh_keyence(state));
  EXPECT_EQ(events_.size(), before);
}

TEST_F(StatusTasks, KeyenceWithPortZeroIsOfflineWithoutAnAttempt) {
  KeyenceListenerState state;
  // The flag starts true, so the port-zero result is a change and gets logged.
  state.connected->store(true);
  test::write_file(config_ / "keyence_ip.json", R"({"ST-0500":{"ip":"127.0.0.1","port":0}})");
  EXPECT_FALSE(refresh_keyence(state));
  EXPECT_NE(log().find("Keyence status -> offline (127.0.0.1:0)\n"), std::string::npos);
}

TEST_F(StatusTasks, PlcIsOnlineWhileItsPortOpensOrASessionIsOpen) {
  // A device that opens stands for a plugged-in adapter: /dev/null here, under wine the COM port
  // that the Windows suite maps to a pseudo-terminal.
#ifdef _WIN32
  const auto wine_port = platform::env_bytes("BRYL_WINE_SERIAL_A");
  if (!wine_port) GTEST_SKIP() << "expected: no serial port is mapped (BRYL_WINE_SERIAL_A)";
  const std::string opens = *wine_port;
#else
  const std::string opens = "/dev/null";
#endif
  PlcSessionState state;
  state.ports = test::listed_ports({opens});
  // Without plc_config.json the PLC is offline even though its port is listed. It starts offline,
  // so no event is emitted.
  EXPECT_FALSE(*refresh_plc_status(state, emit_, false));
  EXPECT_TRUE(events_.empty());

  // Writes a complete settings entry for ST-0500 with only the port name varying. Each case
  // therefore changes only whether the named port opens.
  auto settings = [&](const std::string& port) {
    test::write_file(config_ / "plc_config.json",
                     R"({"ST-0500":{"port_name":)" + test::json_quoted(port) +
                         R"(,"baud_rate":9600,"data_bits":7,"parity":"even","stop_bits":1,)"
                         R"("station_number":0,"message_wait":0,"use_crlf":false,"sum_check":true,)"
                         R"("timeout_ms":1500}})");
  };
  settings(opens);
  EXPECT_TRUE(*refresh_plc_status(state, emit_, false));
  EXPECT_NE(log().find("] PLC status -> online (" + opens + ")\n"), std::string::npos);

  settings((dir_ / "no-such-port").string());
  EXPECT_FALSE(*refresh_plc_status(state, emit_, false));
  // An open session counts as online only while its port is listed.
  state.trigger->session = TriggerSession{opens, "X7", {}, std::make_unique<test::SilentPort>()};
  // The session is set on the opening port before the settings name it again, so this refresh
  // reports online.
  settings(opens);
  EXPECT_TRUE(*refresh_plc_status(state, emit_, false));

  settings((dir_ / "no-such-port").string());
  // Closing the session logs it and emits false. The four events are online at the first settings,
  // offline at the missing port, online with the session, and offline on close.
  ASSERT_TRUE(close_plc_connection(state, emit_).ok());
  EXPECT_NE(log().find("] PLC connection: closed\n"), std::string::npos);
  ASSERT_EQ(events_.size(), 4u);
  EXPECT_EQ(events_.back(), std::make_pair(std::string("plc-status-changed"), ordered_json(false)));

  settings(opens);
  EXPECT_TRUE(*refresh_plc_status(state, emit_, false));
  fs::remove(config_ / "plc_config.json");
  // Removing the settings turns the PLC offline and logs "(not configured)".
  EXPECT_FALSE(*refresh_plc_status(state, emit_, false));
  EXPECT_NE(log().find("PLC status -> offline (not configured)\n"), std::string::npos);
}

}  // namespace
}  // namespace bryl
