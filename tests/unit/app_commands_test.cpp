/*
 * Tests of the application commands. Queries run through the command driver as a child process and
 * are checked by their one-line JSON answers; other tests cover the USB error texts, kill_app both
 * as a driver command and as the stop steps on the states, and the startup routine's context
 * building and refusal to close windows. The stack and failure tests run inside death-test child
 * processes, so their exit codes and changed thread defaults stay out of the test runner.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdlib>

#include "platform/system_info.h"
#include "services/plc/plc_session.h"
#include "services/scanner/keyence_listener.h"
#include "startup/run.h"
#include "support/listed_ports.h"
#include "support/test_support.h"

namespace bryl {
namespace {

using nlohmann::ordered_json;

TEST(AppCommands, QueriesThroughTheCommandDriver) {
  test::TempDir dir;
  auto version = test::run_invoke(dir.path(), "get_app_version");
  EXPECT_EQ(version.exit_code, 0);
  // Each query writes exactly one answer line.
  EXPECT_EQ(version.lines, std::vector<std::string>{R"({"ok":"0.3.3"})"});

  auto platform = test::run_invoke(dir.path(), "get_platform_info");
  EXPECT_EQ(platform.lines,
            std::vector<std::string>{R"({"ok":{"os":"linux","bartender_supported":false}})"});

  auto ips = test::run_invoke(dir.path(), "list_local_ips");
  ASSERT_EQ(ips.lines.size(), 1u);
  auto answer = ordered_json::parse(ips.lines[0]);
  ASSERT_TRUE(answer["ok"].is_array());
  bool loopback = false;
  for (const auto& entry : answer["ok"]) {
    // Every entry must have exactly two fields, and no ip may contain ':', which would mark an
    // IPv6 address.
    EXPECT_EQ(entry.size(), 2u);
    EXPECT_EQ(entry["ip"].get<std::string>().find(':'), std::string::npos) << "IPv4 only";
    loopback = loopback || entry["ip"] == "127.0.0.1";
  }
  EXPECT_TRUE(loopback);

  auto usb = test::run_invoke(dir.path(), "list_usb_devices");
  ASSERT_EQ(usb.lines.size(), 1u);
  auto usb_answer = ordered_json::parse(usb.lines[0]);
  // Either a list (possibly empty in a container) or the library's error text.
  if (usb_answer.contains("ok")) {
    EXPECT_TRUE(usb_answer["ok"].is_array());
  } else {
    // rfind starting at position 0 is a prefix test.
    EXPECT_EQ(usb_answer["err"].get<std::string>().rfind("USB error: ", 0), 0u);
  }
}

TEST(AppCommands, UsbErrorTexts) {
  EXPECT_EQ(platform::usb_error_text(-3), "Access denied (insufficient permissions)");
  EXPECT_EQ(platform::usb_error_text(-12),
            "Operation not supported or unimplemented on this platform");
  // An unknown code such as -99 falls back to the generic text.
  EXPECT_EQ(platform::usb_error_text(-99), "Other error");
}

TEST(AppCommands, KillAppEndsWithCodeZeroAndNoAnswer) {
  test::TempDir dir;
  // Nothing is running, so there is no listener or connection to stop.
  auto result = test::run_invoke(dir.path(), "kill_app");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_TRUE(result.lines.empty()) << result.out;
  // Nothing was running, so neither stop is logged.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "log_error.txt"));
}

TEST(AppCommands, KillAppStepsAnnounceAndStopWhatRuns) {
  test::TempDir dir;
  test::write_file(dir / "bryl", "");
  // The log file is written in the folder named through APPIMAGE, which is why it is read from dir
  // below.
  test::ScopedEnv appimage("APPIMAGE", (dir / "bryl").string());
  Runtime rt(2, 1);
  std::vector<std::pair<std::string, ordered_json>> events;
  std::mutex m;
  Emitter emit = [&](const std::string& e, const ordered_json& p) {
    std::lock_guard l(m);
    events.emplace_back(e, p);
  };

  KeyenceListenerState keyence;
  // The listener is marked connected and registered as running, so its stop has something to
  // announce and log.
  keyence.connected->store(true);
  RunningListener listener;
  keyence.listener->running = listener;
  std::promise<void> done;
  asio::co_spawn(
      rt.io(),
      [&]() -> asio::awaitable<void> { (void)co_await stop_keyence_listener(keyence, emit); },
      [&](std::exception_ptr) { done.set_value(); });
  // The listener task notices its stop flag and ends.
  while (!listener.stop->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The test plays the listener task here: after seeing the stop flag it sets finished, which the
  // stop awaits before the completion handler sets done.
  listener.finished->set();
  done.get_future().get();

  PlcSessionState plc;
  // The session uses a port that accepts every write and reads nothing, so closing it does no real
  // I/O.
  plc.trigger->session =
      TriggerSession{"/dev/null", "X7", {}, std::make_unique<test::SilentPort>()};
  plc.online->store(true);
  ASSERT_TRUE(close_plc_connection(plc, emit).ok());
  EXPECT_FALSE(plc.trigger->session.has_value());

  // Each stop emits one status-changed event with false, the Keyence one first because it ran
  // first.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], std::make_pair(std::string("keyence-status-changed"), ordered_json(false)));
  EXPECT_EQ(events[1], std::make_pair(std::string("plc-status-changed"), ordered_json(false)));
  const std::string log = test::read_file(dir / "log_error.txt");
  EXPECT_NE(log.find("] Keyence listener: stopped\n"), std::string::npos);
  EXPECT_NE(log.find("] PLC connection: closed\n"), std::string::npos);
}

TEST(RunRoutine, ContextFailureEndsTheProcessWithCode101) {
  // A failing context builder ends the process with code 101, and that text appears on standard
  // error.
  EXPECT_EXIT(build_context_on_large_stack(
                  []() -> Result<shell::AppContext> { return AppError::message("no assets"); }),
              ::testing::ExitedWithCode(101), "generated application context failed");
}

TEST(RunRoutine, ContextIsBuiltOnALargeStack) {
  // Threads that do not ask for a size get 1 MiB in the child, so 6 MiB of locals fit only on
  // the stack the routine asks for itself. Every page is touched from the top down, so an
  // overflow runs into the guard page instead of landing in whatever lies below.
  EXPECT_EXIT(
      {
        pthread_attr_t small;
        pthread_attr_init(&small);
        pthread_attr_setstacksize(&small, 1024 * 1024);
        pthread_setattr_default_np(&small);
        auto context = build_context_on_large_stack([]() -> Result<shell::AppContext> {
          volatile char big[6 * 1024 * 1024];
          // The loop writes one byte every 4096 bytes, walking down from the top of the array, so
          // each page is touched in turn.
          for (std::size_t i = sizeof big; i > 0; i -= 4096) big[i - 1] = 1;
          big[0] = 1;
          shell::AppContext made;
          made.product_name = "made on the large stack";
          return made;
        });
        std::_Exit(context.product_name == "made on the large stack" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(RunRoutine, NativeCloseRequestsAreRefused) {
  shell::WindowEvent close(shell::WindowEvent::Kind::CloseRequested);
  // Only a CloseRequested event is prevented for the listed window; a Focused event passes through
  // untouched.
  refuse_window_close({"main"}, close);
  EXPECT_TRUE(close.close_prevented());
  shell::WindowEvent focus(shell::WindowEvent::Kind::Focused);
  refuse_window_close({"main"}, focus);
  EXPECT_FALSE(focus.close_prevented());
}

}  // namespace
}  // namespace bryl
