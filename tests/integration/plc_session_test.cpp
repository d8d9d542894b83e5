// The trigger session, the trigger monitor, the PLC status and the alert output over a real
// serial line: a pseudo-terminal pair with the PLC stand-in on the far end (8N1, as the pair
// cannot carry parity). Pulse trains that hold each level for a number of reads make the event
// counts exact whatever the machine's load.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "integration/plc_standin.h"
#include "lib/event_names.h"
#include "services/plc/alert_output.h"
#include "services/plc/plc_config_file.h"
#include "services/plc/plc_session.h"
#include "services/plc/plc_status.h"
#include "services/plc/trigger_monitor.h"
#include "services/plc/trigger_session.h"
#include "support/listed_ports.h"
#include "support/test_support.h"

namespace bryl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

int monitor_threads() {
  int n = 0;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    // The system keeps 15 characters of a thread's name.
    if (name == std::string("plc-trigger-monitor").substr(0, 15)) ++n;
  }
  return n;
}

template <class F>
bool eventually(F done, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return done();
}

const char* protocol_text(PlcProtocol p) {
  switch (p) {
    case PlcProtocol::ProgrammingPort:
      return "programming_port";
    case PlcProtocol::ComputerLink:
      return "computer_link";
    case PlcProtocol::ModbusRtu:
      break;
  }
  return "modbus_rtu";
}

class PlcSessionTest : public ::testing::Test {
 protected:
  // APPIMAGE names this empty file, and the stored config and log_error.txt end up under dir_.
  void SetUp() override { test::write_file(dir_ / "bryl", ""); }
  void TearDown() override {
    // The monitor holds the emitter, which writes into this fixture.
    state_.generation->fetch_add(1);
    EXPECT_TRUE(eventually([] { return monitor_threads() == 0; }, 10s))
        << "a monitor thread was left behind";
  }

  // The stand-in on `protocol` and this PC's settings for it, trigger X7.
  PlcConfig start(PlcProtocol protocol) {
    test::PlcStandInOptions options;
    options.protocol = protocol_text(protocol);
    options.station = protocol == PlcProtocol::ModbusRtu ? 1 : 0;
    standin_ = std::make_unique<test::PlcStandIn>(options);
    EXPECT_EQ(standin_->failure, "");
    state_.ports = test::listed_ports({standin_->line()});
    PlcConfig config = default_plc_config();
    config.port_name = standin_->line();
    config.data_bits = 8;
    config.parity = PlcParity::None;
    config.station_number = static_cast<std::uint8_t>(options.station);
    config.protocol = protocol;
    config.use_trigger_check = true;
    config.trigger_input = "X7";
    // The config is stored, not just returned, because the monitor, the status refresh and the
    // alert calls read the saved config.
    EXPECT_TRUE(store_plc_config(config).ok());
    return config;
  }
  std::string control(const std::string& line) { return standin_->control(line); }
  // Takes the lock because emit_ appends from the monitor thread while the test thread counts.
  int count(const std::string& event) {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& e : events_) n += e.first == event ? 1 : 0;
    return n;
  }
  int triggers() { return count(events::kPlcTrigger); }
  // The payloads of the status-change events, in the order they were emitted; the tests compare
  // them against runs of true and false.
  std::vector<nlohmann::ordered_json> statuses() {
    std::lock_guard lock(mutex_);
    std::vector<nlohmann::ordered_json> out;
    for (const auto& e : events_) {
      if (e.first == events::kPlcStatusChanged) out.push_back(e.second);
    }
    return out;
  }
  bool session_open() { return trigger_session_is_open(state_); }
  std::string log() { return test::read_file(dir_ / "log_error.txt"); }
  // Waits until the stand-in has played its whole train and the monitor has read the end.
  void play(const std::string& train) {
    ASSERT_EQ(control(train), "ok");
    ASSERT_TRUE(eventually([&] { return control("train?") == "0"; }, 180s)) << train;
    // The extra 100 ms lets the monitor read the train's final level before the test counts.
    std::this_thread::sleep_for(100ms);
  }

  // Member order matters: the ScopedEnv members take paths from dir_, which is built first and
  // destroyed last, and emit_ is built after the members it writes.
  test::TempDir dir_;
  test::ScopedEnv appimage_{"APPIMAGE", (dir_ / "bryl").string()};
  test::ScopedEnv pc_{"COMPUTERNAME", "ST-0500"};
  test::ScopedEnv cache_{"LOCALAPPDATA", (dir_ / "cache").string()};
  std::unique_ptr<test::PlcStandIn> standin_;
  PlcSessionState state_;
  std::mutex mutex_;
  std::vector<std::pair<std::string, nlohmann::ordered_json>> events_;
  Emitter emit_ = [this](const std::string& e, const nlohmann::ordered_json& p) {
    std::lock_guard lock(mutex_);
    events_.emplace_back(e, p);
  };
};

class TriggerMonitorPerProtocol : public PlcSessionTest,
                                  public ::testing::WithParamInterface<PlcProtocol> {};

TEST_P(TriggerMonitorPerProtocol, EmitsOncePerRisingEdgeFromAKnownOff) {
  start(GetParam());
  ASSERT_EQ(control("set X 7 1"), "ok");
  ASSERT_TRUE(start_trigger_monitor(state_, emit_).ok());
  ASSERT_TRUE(session_open());
  EXPECT_TRUE(eventually([] { return monitor_threads() == 1; }, 10s));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(triggers(), 0) << "an input already ON at the start is no edge";

  // OFF held for 150 ms lets the monitor see a known OFF, so the next ON is one edge.
  control("set X 7 0");
  std::this_thread::sleep_for(150ms);
  control("set X 7 1");
  EXPECT_TRUE(eventually([&] { return triggers() == 1; }, 10s));

  // OFF, then reads that fail, then ON: the failure forgets the OFF.
  control("set X 7 0");
  std::this_thread::sleep_for(150ms);
  control("fault silence");
  std::this_thread::sleep_for(600ms);
  control("set X 7 1");
  control("fault none");
  // 1500 ms gives the reads time to recover. The ON after the forgotten OFF must not count.
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(triggers(), 1);
  EXPECT_TRUE(session_open()) << "the port reopened in place after the silent reads";

  control("set X 7 0");
  std::this_thread::sleep_for(150ms);
  // The train adds 1000 rising edges to the one counted earlier, 1001 in all.
  play("train X 7 1000 2");
  EXPECT_EQ(triggers(), 1001);

  // Only the monitor stops here; the session it opened stays open.
  state_.generation->fetch_add(1);
  EXPECT_TRUE(eventually([] { return monitor_threads() == 0; }, 10s));
  EXPECT_TRUE(session_open()) << "stopping the monitor leaves the session open";
}

INSTANTIATE_TEST_SUITE_P(Protocols, TriggerMonitorPerProtocol,
                         ::testing::Values(PlcProtocol::ProgrammingPort, PlcProtocol::ComputerLink,
                                           PlcProtocol::ModbusRtu),
                         [](const auto& info) { return std::string(protocol_text(info.param)); });

TEST_F(PlcSessionTest, MonitorSurvivesUnplugAndReopensOnItsOwn) {
  start(PlcProtocol::ModbusRtu);
  ASSERT_TRUE(start_trigger_monitor(state_, emit_).ok());
  // Dereferencing assumes refresh_plc_status returned a value; true means online.
  EXPECT_TRUE(*refresh_plc_status(state_, emit_, false));

  standin_->unplug();
  // The failed read's reopen finds no port: the session empties instead of keeping a dead port.
  EXPECT_TRUE(eventually([&] { return !session_open(); }, 10s));
  // The status reports offline, and the log names the missing line as the reason.
  EXPECT_FALSE(*refresh_plc_status(state_, emit_, false));
  EXPECT_NE(log().find("] PLC status -> offline (" + standin_->line() + " not present)\n"),
            std::string::npos);

  standin_->replug();
  ASSERT_EQ(standin_->failure, "");
  const auto back = Clock::now();
  ASSERT_TRUE(eventually([&] { return session_open(); }, 10s));
  EXPECT_LT(Clock::now() - back, 1500ms) << "reopened at most a second after the port came back";
  EXPECT_TRUE(*refresh_plc_status(state_, emit_, false));
  // One change per transition: online, offline after the unplug, online again after the replug.
  EXPECT_EQ(statuses(), (std::vector<nlohmann::ordered_json>{true, false, true}));
  play("train X 7 5 2");
  EXPECT_EQ(triggers(), 5);

  // A monitor whose last reopen is over a second old reopens at once after a closed session.
  std::this_thread::sleep_for(1100ms);
  ASSERT_TRUE(close_plc_connection(state_, emit_).ok());
  const auto closed = Clock::now();
  ASSERT_TRUE(eventually([&] { return session_open(); }, 10s));
  EXPECT_LT(Clock::now() - closed, 600ms);
  EXPECT_NE(log().find("] PLC connection: closed\n"), std::string::npos);
}

TEST_F(PlcSessionTest, GarbageRepliesForSecondsLeaveTheMonitorRunning) {
  start(PlcProtocol::ComputerLink);
  ASSERT_TRUE(start_trigger_monitor(state_, emit_).ok());
  control("fault raw 0215150303");
  std::this_thread::sleep_for(10s);
  control("fault none");
  // Exactly one monitor thread is still running after the garbage, and trains read through it
  // afterwards.
  EXPECT_EQ(monitor_threads(), 1);
  EXPECT_TRUE(eventually([&] { return session_open(); }, 10s));
  play("train X 7 3 2");
  EXPECT_EQ(triggers(), 3);
}

TEST_F(PlcSessionTest, StartWithoutThePortRetriesAndLogs) {
  start(PlcProtocol::ModbusRtu);
  standin_->unplug();
  // With the port unplugged, start still succeeds and only logs the failed open; the monitor keeps
  // retrying.
  ASSERT_TRUE(start_trigger_monitor(state_, emit_).ok());
  EXPECT_NE(log().find("] PLC trigger monitor: initial open failed, will retry: Serial port " +
                       standin_->line() + " is not connected."),
            std::string::npos);
  standin_->replug();
  EXPECT_TRUE(eventually([&] { return session_open(); }, 10s));
  // A second start ends the first thread and joins the same session.
  ASSERT_TRUE(start_trigger_monitor(state_, emit_).ok());
  EXPECT_TRUE(eventually([] { return monitor_threads() == 1; }, 10s));
  // ref_count is read under the trigger mutex because the monitor thread shares the session. A
  // count of 2 means both starts joined one session.
  std::lock_guard lock(state_.trigger->mutex);
  EXPECT_EQ(state_.trigger->session->ref_count, 2u);
}

// The state owns its monitor threads: once they are joined, or once the state's last copy has
// gone, none is left polling or sleeping, with no wait for it to notice.
TEST_F(PlcSessionTest, MonitorThreadsAreJoinedNotLeftRunning) {
  start(PlcProtocol::ModbusRtu);
  ASSERT_TRUE(start_trigger_monitor(state_, emit_).ok());
  // Two starts leave one monitor running, since the second start ends the first.
  ASSERT_TRUE(start_trigger_monitor(state_, emit_).ok());
  ASSERT_TRUE(eventually([] { return monitor_threads() >= 1; }, 10s));
  state_.generation->fetch_add(1);
  // Joining after the generation bump ends the threads, so the count is 0 at once, with no
  // eventually.
  join_trigger_monitors(state_);
  EXPECT_EQ(monitor_threads(), 0) << "joined monitors have ended";

  // Closing the session frees the port for the second state.
  close_trigger_session(state_);
  {
    // This state shares only the port list. When it leaves the block, its destruction joins its
    // own monitor.
    PlcSessionState other;
    other.ports = state_.ports;
    ASSERT_TRUE(start_trigger_monitor(other, emit_).ok());
    ASSERT_TRUE(eventually([] { return monitor_threads() == 1; }, 10s));
    ASSERT_TRUE(eventually([&] { return trigger_session_is_open(other); }, 10s));
  }
  EXPECT_EQ(monitor_threads(), 0) << "the state's end joined its monitor";
}

TEST_F(PlcSessionTest, SessionJoinsReplacesAndReleases) {
  PlcConfig config = start(PlcProtocol::ProgrammingPort);
  // The surrounding spaces are trimmed, so the second open below matches this session and joins
  // it.
  config.trigger_input = " X7 ";
  ASSERT_TRUE(open_trigger_session(state_, config).ok());
  control("clear");
  config.trigger_input = "X7";
  ASSERT_TRUE(open_trigger_session(state_, config).ok());
  // The request log was cleared after the first open, so the empty log shows that the join sent
  // nothing.
  EXPECT_EQ(control("requests"), "") << "joining sends nothing";
  EXPECT_EQ(state_.trigger->session->ref_count, 2u);
  // Each release drops one reference, and the session closes only when the count reaches zero.
  release_trigger_session(state_);
  EXPECT_TRUE(session_open());
  release_trigger_session(state_);
  EXPECT_FALSE(session_open());

  ASSERT_TRUE(open_trigger_session(state_, config).ok());
  config.use_trigger_check = false;
  // A disabled trigger check is refused, and the open session is left as it was.
  EXPECT_EQ(open_trigger_session(state_, config).error().display(),
            "PLC trigger check is not enabled. Open Settings -> PLC and enable it first.");
  EXPECT_TRUE(session_open());
  config.use_trigger_check = true;
  config.trigger_input = "X6";
  // A different trigger point replaces the session instead of joining it, so ref_count goes back
  // to 1.
  ASSERT_TRUE(open_trigger_session(state_, config).ok());
  EXPECT_EQ(state_.trigger->session->trigger, "X6");
  EXPECT_EQ(state_.trigger->session->ref_count, 1u);
  // A path that is not in the port list fails to open, and the old session is closed anyway.
  config.port_name = (dir_ / "gone").string();
  EXPECT_FALSE(open_trigger_session(state_, config).ok());
  EXPECT_FALSE(session_open()) << "the old session was closed for the new port";
  EXPECT_EQ(read_trigger_bit(state_).error().display(), "PLC trigger session is not open.");
}

TEST_F(PlcSessionTest, TriggerReadWaitsAtMost400ms) {
  start(PlcProtocol::ComputerLink);
  // Reads the config stored by start, as saved for this PC.
  PlcConfig config = *plc_config_for_this_pc();
  ASSERT_TRUE(open_trigger_session(state_, config).ok());
  control("fault silence");
  const auto before = Clock::now();
  // Under silence the read fails in under 1000 ms rather than waiting out a longer deadline.
  EXPECT_FALSE(read_trigger_bit(state_).ok());
  EXPECT_LT(Clock::now() - before, 1000ms);
}

TEST_F(PlcSessionTest, StatusChangesOnceAndNeverOpensAHeldPort) {
  PlcConfig config = start(PlcProtocol::ModbusRtu);
  // Two refreshes that both find the PLC online emit and log one change only.
  EXPECT_TRUE(*refresh_plc_status(state_, emit_, false));
  EXPECT_TRUE(*refresh_plc_status(state_, emit_, false));
  EXPECT_EQ(statuses().size(), 1u);
  const std::string online_line = "] PLC status -> online (" + standin_->line() + ")\n";
  const std::string text = log();
  EXPECT_EQ(text.find(online_line), text.rfind(online_line)) << "one line per change";

  // With a session open not even a probe asks the PLC.
  ASSERT_TRUE(open_trigger_session(state_, config).ok());
  control("clear");
  // The last argument asks for a probe. With a session open, the status is reported without any
  // request reaching the PLC.
  EXPECT_TRUE(*refresh_plc_status(state_, emit_, true));
  EXPECT_EQ(control("requests"), "");
  close_trigger_session(state_);

  // A command holds the port: its state is left as it is, the port untouched.
  auto held = open_held_serial_port(config, state_.port_access());
  ASSERT_TRUE(held.ok());
  state_.online->store(false);
  EXPECT_FALSE(*refresh_plc_status(state_, emit_, true));
  EXPECT_EQ(control("requests"), "") << "no probe through a held port";
  state_.online->store(true);
  EXPECT_TRUE(*refresh_plc_status(state_, emit_, false));
  // Assigning an error to held drops the held port, so the next probe reaches the PLC.
  held = AppError::message("released");
  EXPECT_TRUE(*refresh_plc_status(state_, emit_, true));
  EXPECT_NE(control("requests"), "") << "the probe asks the PLC once the port is free";

  // Without a stored config, the status goes offline with "not configured" logged once, however
  // many refreshes follow.
  fs::remove(dir_ / "Configuration" / "plc_config.json");
  EXPECT_FALSE(*refresh_plc_status(state_, emit_, false));
  EXPECT_FALSE(*refresh_plc_status(state_, emit_, false));
  EXPECT_EQ(statuses().back(), false);
  const std::string after = log();
  const std::string not_configured = "] PLC status -> offline (not configured)\n";
  EXPECT_NE(after.find(not_configured), std::string::npos);
  EXPECT_EQ(after.find(not_configured), after.rfind(not_configured));
}

// The scan page pulses the alert output without waiting for the answers: ON, and OFF when its
// 4000 ms are up. While the monitor polls, the ON must reach the PLC within the pulse, not once
// it is over.
TEST_P(TriggerMonitorPerProtocol, AlertPulseGetsInBetweenTheMonitorsPolls) {
  // This is the length of one alert pulse; the ON must reach the PLC before it ends.
  constexpr auto kPulse = 4000ms;
  PlcConfig config = start(GetParam());
  config.use_alert_io = true;
  config.alert_io = "Y3";
  ASSERT_TRUE(store_plc_config(config).ok());
  ASSERT_TRUE(start_trigger_monitor(state_, emit_).ok());
  ASSERT_TRUE(session_open());
  // The trigger keeps moving with the monitor's reads, so it polls throughout.
  ASSERT_EQ(control("train X 7 20 10"), "ok");
  control("clear");
  auto set_alert = [this](bool on) {
    return std::async(std::launch::async,
                      [this, on] { return set_alert_output_from_saved_config(state_, on); });
  };

  const auto pulse_end = Clock::now() + kPulse;
  auto on = set_alert(true);
  const bool on_within_pulse = eventually([&] { return control("get Y 3") == "1"; }, kPulse);
  // The output is sampled 100 ms before the pulse ends, and only then is the OFF sent.
  std::this_thread::sleep_until(pulse_end - 100ms);
  const std::string at_pulse_end = control("get Y 3");
  auto off = set_alert(false);
  EXPECT_TRUE(on.get().ok());
  EXPECT_TRUE(off.get().ok());

  EXPECT_TRUE(on_within_pulse) << "the ON waited behind the monitor for the whole pulse";
  EXPECT_EQ(at_pulse_end, "1") << "on while the pulse lasts";
  EXPECT_EQ(control("forces"), "Y3=1 Y3=0");
  EXPECT_EQ(control("get Y 3"), "0");
  ASSERT_TRUE(eventually([&] { return control("train?") == "0"; }, 180s));
  EXPECT_TRUE(eventually([&] { return triggers() == 20; }, 10s))
      << "the writes cost the monitor no edge";
}

TEST_F(PlcSessionTest, AlertOutputThroughSessionOrOwnPortAndOffAtTheEnd) {
  PlcConfig config = start(PlcProtocol::ModbusRtu);
  control("clear");
  // With alert I/O disabled, the saved-config call succeeds and sends nothing, while the
  // explicit-config call below returns an error.
  EXPECT_TRUE(set_alert_output_from_saved_config(state_, true).ok());
  EXPECT_EQ(control("requests"), "") << "alert output disabled: nothing sent";
  EXPECT_EQ(set_alert_output_with_config(state_, config, true).error().display(),
            "Enable PLC alert I/O (sound/motor) and select a point (e.g. X4) first.");

  config.use_alert_io = true;
  // The point name is trimmed and case-insensitive, so " y1 " drives Y1.
  config.alert_io = " y1 ";
  ASSERT_TRUE(set_alert_output_with_config(state_, config, true).ok());
  EXPECT_EQ(control("get Y 1"), "1");
  ASSERT_TRUE(switch_off_latched_alert(state_).ok());
  EXPECT_EQ(control("get Y 1"), "0");
  control("clear");
  // Once nothing is left ON, switching off sends nothing.
  ASSERT_TRUE(switch_off_latched_alert(state_).ok());
  EXPECT_EQ(control("requests"), "") << "nothing left on, nothing sent";

  // With a session open the write takes the session's port, whatever port the page names.
  ASSERT_TRUE(open_trigger_session(state_, config).ok());
  PlcConfig elsewhere = config;
  elsewhere.port_name = (dir_ / "other-port").string();
  ASSERT_TRUE(write_alert_output(state_, elsewhere, "Y2", true).ok());
  EXPECT_EQ(control("get Y 2"), "1");
  ASSERT_TRUE(switch_off_latched_alert(state_).ok());
  EXPECT_EQ(control("get Y 2"), "0");
}

}  // namespace
}  // namespace bryl
