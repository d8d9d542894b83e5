/*
 * Runs the trigger monitor threads and keeps their list. start_trigger_monitor opens the session
 * from the saved settings and moves the shared generation counter on to claim a new generation. It
 * then starts a thread running trigger_monitor_loop with that generation, and any older loop sees
 * the change and ends. Threads sit in state.monitors with an ended flag: finished ones are joined
 * when the next starts, and the rest by join_trigger_monitors.
 */
#include "services/plc/trigger_monitor.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <system_error>
#include <thread>

#include "lib/event_names.h"
#include "platform/thread.h"
#include "services/plc/plc_config_file.h"
#include "services/plc/trigger_session.h"
#include "services/settings/program_log.h"

namespace bryl {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPollPause = std::chrono::milliseconds(5);
// After a failed read the loop waits 100 ms instead of 5 ms, so a lost adapter is not polled 200
// times a second.
constexpr auto kFailedReadPause = std::chrono::milliseconds(100);
constexpr auto kReopenInterval = std::chrono::seconds(1);

// Reads the saved config on each call, so a reopen follows settings saved since the monitor
// started.
Status open_from_saved_settings(PlcSessionState& state) {
  BRYL_TRY(config, plc_config_for_this_pc());
  return open_trigger_session(state, config);
}

}  // namespace

void trigger_monitor_loop(PlcSessionState state, Emitter emit, std::uint64_t own_generation) {
  // current() is tested again before emitting and before reopening, so a loop whose generation
  // moved on during a read neither emits nor opens.
  auto current = [&] { return state.generation->load() == own_generation; };
  auto last_reopen = Clock::now();
  // The last read was a 0: a 1 now is a rising edge. A failed read disarms it.
  bool last_was_zero = false;
  while (current()) {
    auto value = read_trigger_bit(state);
    if (value.ok()) {
      // Reads of 0, 1, 1, 0, 1 emit twice, at the second and fifth read. A 1 on the very first
      // read emits nothing.
      if (last_was_zero && *value && current()) emit(events::kPlcTrigger, nullptr);
      std::this_thread::sleep_for(kPollPause);
      last_was_zero = !*value;
      continue;
    }
    if (!trigger_session_is_open(state) && Clock::now() - last_reopen >= kReopenInterval &&
        current()) {
      last_reopen = Clock::now();
      (void)open_from_saved_settings(state);
      // A monitor stopped during its reopen leaves no session behind.
      if (!current()) close_trigger_session(state);
    }
    std::this_thread::sleep_for(kFailedReadPause);
    last_was_zero = false;
  }
}

Status start_trigger_monitor(const PlcSessionState& state, const Emitter& emit) {
  PlcSessionState shared = state;
  // The thread's own copy leaves the threads to the state, whose end then joins them.
  shared.monitors.reset();
  const Status opened = open_from_saved_settings(shared);
  // fetch_add answers the old value, so own is the new one. From 4, own is 5, and the loop holding
  // 4 ends.
  const std::uint64_t own = shared.generation->fetch_add(1) + 1;
  auto ended = std::make_shared<std::atomic<bool>>(false);
  try {
    std::lock_guard lock(state.monitors->mutex);
    auto& started = state.monitors->started;
    // Monitors ended by earlier moves of the counter are joined here, so the list stays short.
    std::erase_if(started, [](PlcMonitorThreads::Started& s) {
      if (!s.ended->load()) return false;
      s.thread.join();
      return true;
    });
    // The thread sets its ended flag only after the loop returns, so the erase above joins only
    // threads that are about to finish.
    started.push_back({std::thread([shared, emit, own, ended] {
                         platform::name_current_thread("plc-trigger-monitor");
                         trigger_monitor_loop(shared, emit, own);
                         ended->store(true);
                       }),
                       ended});
  } catch (const std::system_error& e) {
    return AppError::message(std::string("Failed to start PLC trigger monitor: ") +
                             e.code().message());
  }
  // The thread runs even when the first open failed, and its loop keeps reopening.
  if (!opened.ok()) {
    write_log("PLC trigger monitor: initial open failed, will retry: " + opened.error().display());
  }
  return ok_status();
}

void join_trigger_monitors(const PlcSessionState& state) {
  std::vector<PlcMonitorThreads::Started> started;
  {
    std::lock_guard lock(state.monitors->mutex);
    // The list is swapped out under the lock and joined after the lock is released, so the mutex
    // is not held while waiting.
    started.swap(state.monitors->started);
  }
  for (auto& s : started) s.thread.join();
}

}  // namespace bryl
