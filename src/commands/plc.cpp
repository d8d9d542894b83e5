/*
 * Maps the page's PLC command names to handlers over the shared PlcSessionState. Quick reads of
 * saved settings and of the shared flags run at once, while every command that talks over the
 * serial link goes through on_plc_worker, which copies the session state and an emitter into a job
 * on the blocking pool. Commands that change the session refresh the status afterwards and ignore
 * the result, so a failed probe never fails the command itself. The trigger-test log commands
 * write under the program folder, with the current time.
 */
#include "commands/plc.h"

#include <ctime>
#include <optional>

#include "commands/blocking_command.h"
#include "services/plc/alert_output.h"
#include "services/plc/plc_config_file.h"
#include "services/plc/plc_connection_test.h"
#include "services/plc/plc_io_snapshot.h"
#include "services/plc/plc_session.h"
#include "services/plc/plc_status.h"
#include "services/plc/serial_link.h"
#include "services/plc/trigger_monitor.h"
#include "services/plc/trigger_session.h"
#include "services/plc/trigger_test_log.h"
#include "services/settings/settings_folders.h"
#include "shell/app_emitter.h"
#include "state/plc_session_state.h"

namespace bryl {

namespace {

// Every handler reaches the same PlcSessionState held by the app.
PlcSessionState& plc_state(CommandEnv& env) {
  return env.app.state<PlcSessionState>();
}

Result<PlcConfigView> get_plc_config(CommandEnv&) {
  return plc_config_view();
}

Result<bool> is_plc_configured(CommandEnv&) {
  return plc_is_configured();
}

Result<std::vector<SerialPortInfo>> list_plc_serial_ports(CommandEnv& env) {
  // Lists ports through the state's shared port object without going to the blocking pool.
  return list_serial_ports(*plc_state(env).ports);
}

Result<bool> is_plc_connected(CommandEnv& env) {
  // Reads the shared online flag atomically, with no serial exchange; probe_plc_connection is the
  // one that refreshes it.
  return plc_state(env).online->load();
}

Result<Unit> stop_plc_trigger_monitor(CommandEnv& env) {
  // Only advances the shared generation counter and returns at once, without waiting for any
  // running monitor to end.
  plc_state(env).generation->fetch_add(1);
  return Unit{};
}

// The serial work of a task command blocks for whole exchanges, so it runs on the blocking pool
// and leaves the runtime's workers to the other tasks. Callers keep the awaitable in a local
// before awaiting it: GCC 12 destroys temporaries of a co_await expression twice.
template <class T, class F>
asio::awaitable<Result<T>> on_plc_worker(CommandEnv& env, F job) {
  // The state is copied, and the members used through -> (such as online and generation) point to
  // the same shared objects, so the job's copy acts on the live session.
  PlcSessionState state = plc_state(env);
  Emitter emit = shell::app_emitter(env.app);
  // The lambda is mutable so job can take the copied state as a non-const reference.
  auto waiting = on_blocking_worker<T>(
      env, [state, emit, job = std::move(job)]() mutable { return job(state, emit); });
  co_return co_await std::move(waiting);
}

asio::awaitable<Result<Unit>> save_plc_config(CommandEnv& env, PlcConfig config) {
  auto work =
      on_plc_worker<Unit>(env, [config](PlcSessionState& state, const Emitter& emit) -> Status {
        // The trigger session is closed before the new settings are stored, so it stays closed
        // even if the store then fails.
        close_trigger_session(state);
        BRYL_TRY_STATUS(store_plc_config(config));
        (void)refresh_plc_status(state, emit, true);
        return ok_status();
      });
  co_return co_await std::move(work);
}

asio::awaitable<Result<PlcTestResult>> test_plc_connection(CommandEnv& env, PlcConfig config) {
  auto work = on_plc_worker<PlcTestResult>(env, [config](PlcSessionState& state, const Emitter&) {
    // Tests the config the page sends, not the saved one, through the session's port access.
    return plc_connection_test(config, state.port_access());
  });
  co_return co_await std::move(work);
}

asio::awaitable<Result<bool>> probe_plc_connection(CommandEnv& env) {
  auto work = on_plc_worker<bool>(env, [](PlcSessionState& state, const Emitter& emit) {
    return refresh_plc_status(state, emit, true);
  });
  co_return co_await std::move(work);
}

asio::awaitable<Result<PlcIoSnapshot>> read_plc_io(CommandEnv& env, PlcConfig config) {
  auto work = on_plc_worker<PlcIoSnapshot>(env, [config](PlcSessionState& state, const Emitter&) {
    return read_io_snapshot(config, state.port_access());
  });
  co_return co_await std::move(work);
}

asio::awaitable<Result<PlcIoSnapshot>> read_plc_io_saved(CommandEnv& env) {
  auto work = on_plc_worker<PlcIoSnapshot>(
      env, [](PlcSessionState& state, const Emitter&) -> Result<PlcIoSnapshot> {
        // With no saved config for this PC, that error is the command's result and no port is
        // touched.
        BRYL_TRY(config, plc_config_for_this_pc());
        return read_io_snapshot(config, state.port_access());
      });
  co_return co_await std::move(work);
}

asio::awaitable<Result<Unit>> open_plc_trigger_session(CommandEnv& env,
                                                       std::optional<PlcConfig> config) {
  auto work =
      on_plc_worker<Unit>(env, [config](PlcSessionState& state, const Emitter& emit) -> Status {
        PlcConfig chosen;
        // A config sent by the page takes precedence; when it is left out, this PC's saved config
        // is loaded instead.
        if (config) {
          chosen = *config;
        } else {
          BRYL_TRY(saved, plc_config_for_this_pc());
          chosen = std::move(saved);
        }
        BRYL_TRY_STATUS(open_trigger_session(state, chosen));
        (void)refresh_plc_status(state, emit, true);
        return ok_status();
      });
  co_return co_await std::move(work);
}

asio::awaitable<Result<bool>> read_plc_trigger_bit(CommandEnv& env) {
  auto work = on_plc_worker<bool>(
      env, [](PlcSessionState& state, const Emitter&) { return read_trigger_bit(state); });
  co_return co_await std::move(work);
}

asio::awaitable<Result<Unit>> close_plc_trigger_session(CommandEnv& env) {
  auto work = on_plc_worker<Unit>(env, [](PlcSessionState& state, const Emitter& emit) -> Status {
    // Releases the session rather than calling close_trigger_session as save_plc_config does, then
    // refreshes with false.
    release_trigger_session(state);
    (void)refresh_plc_status(state, emit, false);
    return ok_status();
  });
  co_return co_await std::move(work);
}

asio::awaitable<Result<Unit>> start_plc_trigger_monitor(CommandEnv& env) {
  auto work = on_plc_worker<Unit>(env, [](PlcSessionState& state, const Emitter& emit) -> Status {
    BRYL_TRY_STATUS(start_trigger_monitor(state, emit));
    (void)refresh_plc_status(state, emit, false);
    return ok_status();
  });
  co_return co_await std::move(work);
}

asio::awaitable<Result<Unit>> stop_plc_connection(CommandEnv& env) {
  auto work = on_plc_worker<Unit>(env, [](PlcSessionState& state, const Emitter& emit) -> Status {
    // The returned online value is dropped; only a failure from the close reaches the page.
    BRYL_TRY(online, close_plc_connection(state, emit));
    (void)online;
    return ok_status();
  });
  co_return co_await std::move(work);
}

asio::awaitable<Result<Unit>> set_plc_alert_io(CommandEnv& env, bool on,
                                               std::optional<PlcConfig> config) {
  auto work = on_plc_worker<Unit>(env, [on, config](PlcSessionState& state, const Emitter&) {
    // With a config from the page the alert output uses it; without one, the saved config is used.
    return config ? set_alert_output_with_config(state, *config, on)
                  : set_alert_output_from_saved_config(state, on);
  });
  co_return co_await std::move(work);
}

Result<std::string> start_plc_trigger_test_log(CommandEnv&, std::string pc_name,
                                               std::string plc_input, std::string scan_source) {
  // A missing program folder ends the command with its error before any log is written.
  BRYL_TRY(folder, program_folder());
  // The current time is read here and passed in, along with the page's PC name, input and scan
  // source.
  return start_trigger_test_log(folder, std::time(nullptr), pc_name, plc_input, scan_source);
}

Result<Unit> append_plc_trigger_test_log(CommandEnv&, std::string file_path,
                                         PlcTriggerTestLogRow row) {
  BRYL_TRY(folder, program_folder());
  // The page's file path and row are passed along with the program folder and the current time.
  return append_trigger_test_log_row(folder, std::time(nullptr), file_path, row);
}

}  // namespace

// OptionalArg lets the page leave out "config", which reaches the handler as an empty
// std::optional.
std::vector<CommandEntry> plc_commands() {
  return {
      at_once("get_plc_config", get_plc_config),
      at_once("is_plc_configured", is_plc_configured),
      at_once("list_plc_serial_ports", list_plc_serial_ports),
      at_once("is_plc_connected", is_plc_connected),
      at_once("stop_plc_trigger_monitor", stop_plc_trigger_monitor),
      as_task("save_plc_config", save_plc_config, Arg<PlcConfig>{"config"}),
      as_task("test_plc_connection", test_plc_connection, Arg<PlcConfig>{"config"}),
      as_task("probe_plc_connection", probe_plc_connection),
      as_task("read_plc_io", read_plc_io, Arg<PlcConfig>{"config"}),
      as_task("read_plc_io_saved", read_plc_io_saved),
      as_task("open_plc_trigger_session", open_plc_trigger_session,
              OptionalArg<PlcConfig>{"config"}),
      as_task("read_plc_trigger_bit", read_plc_trigger_bit),
      as_task("close_plc_trigger_session", close_plc_trigger_session),
      as_task("start_plc_trigger_monitor", start_plc_trigger_monitor),
      as_task("stop_plc_connection", stop_plc_connection),
      as_task("set_plc_alert_io", set_plc_alert_io, Arg<bool>{"on"},
              OptionalArg<PlcConfig>{"config"}),
      at_once("start_plc_trigger_test_log", start_plc_trigger_test_log, Arg<std::string>{"pcName"},
              Arg<std::string>{"plcInput"}, Arg<std::string>{"scanSource"}),
      at_once("append_plc_trigger_test_log", append_plc_trigger_test_log,
              Arg<std::string>{"filePath"}, Arg<PlcTriggerTestLogRow>{"row"}),
  };
}

}  // namespace bryl
