/*
 * Maps the page's code-reader command names to handlers that pass the work on to the scanner
 * services. Handlers registered with at_once return a Result directly; as_task handlers are
 * coroutines. The listener commands all share one KeyenceListenerState and an emitter built from
 * the app, so start, stop, restart, probe and the connected check all act on the same listener and
 * flag. The Linux set-up commands get a system from the factory kept in LinuxSetupState, and any
 * command that changes the machine runs on a blocking worker.
 */
#include "commands/keyence.h"

#include <filesystem>

#include "commands/blocking_command.h"
#include "services/scanner/keyence_endpoints.h"
#include "services/scanner/keyence_listener.h"
#include "services/scanner/keyence_read.h"
#include "services/scanner/keyence_status.h"
#include "services/scanner/linux_setup.h"
#include "shell/app_emitter.h"
#include "state/keyence_listener_state.h"
#include "state/linux_setup_state.h"

namespace bryl {

namespace {

// Env is unused: the saved settings are read from the settings services alone, without the app's
// state.
Result<KeyenceConfigView> get_keyence_config(CommandEnv&) {
  return keyence_config_view();
}

Result<Unit> save_keyence_config(CommandEnv&, KeyenceSaveRequest config) {
  return store_keyence_endpoint(config);
}

Result<bool> is_keyence_configured(CommandEnv&) {
  return keyence_is_configured();
}

// Only reads the shared connected flag atomically, with no I/O, so the answer is whatever the
// listener or the last probe stored.
Result<bool> is_keyence_connected(CommandEnv& env) {
  return env.app.state<KeyenceListenerState>().connected->load();
}

asio::awaitable<Result<Unit>> start_keyence_scanner_listener(CommandEnv& env, std::string ip,
                                                             std::uint16_t port) {
  // The App is held by value in the coroutine frame, and the listener state and emitter are taken
  // from that local rather than through env.
  const shell::App app = env.app;
  co_return co_await start_keyence_listener(app.state<KeyenceListenerState>(),
                                            shell::app_emitter(app), std::move(ip), port);
}

asio::awaitable<Result<Unit>> stop_keyence_scanner_listener(CommandEnv& env) {
  const shell::App app = env.app;
  co_return co_await stop_keyence_listener(app.state<KeyenceListenerState>(),
                                           shell::app_emitter(app));
}

asio::awaitable<Result<Unit>> restart_keyence_scanner_listener(CommandEnv& env) {
  const shell::App app = env.app;
  auto& state = app.state<KeyenceListenerState>();
  // When no endpoint is configured, a restart becomes a stop, so removing the settings and
  // restarting shuts the listener down.
  if (!keyence_is_configured())
    co_return co_await stop_keyence_listener(state, shell::app_emitter(app));
  auto endpoint = keyence_endpoint_for_this_pc();
  // If no endpoint can be found for this PC, its error is the command's result and the listener is
  // not touched.
  if (!endpoint.ok()) co_return std::move(endpoint).error();
  // Starts with the saved endpoint for this PC; start_keyence_scanner_listener starts with the ip
  // and port the page sends instead.
  co_return co_await start_keyence_listener(state, shell::app_emitter(app), endpoint->ip,
                                            endpoint->port);
}

// Unlike is_keyence_connected, this awaits a status refresh, which is handed the emitter, and
// returns its bool.
asio::awaitable<Result<bool>> probe_keyence_connection(CommandEnv& env) {
  const shell::App app = env.app;
  co_return co_await refresh_keyence_status(app.state<KeyenceListenerState>(),
                                            shell::app_emitter(app));
}

// A one-shot read against the ip and port the page sends, separate from the listener and its
// state.
asio::awaitable<Result<std::string>> test_read_keyence(CommandEnv&, std::string ip,
                                                       std::uint16_t port) {
  co_return co_await keyence_read_test(std::move(ip), port);
}

asio::awaitable<Result<std::string>> start_read_sr1000(CommandEnv&) {
  co_return co_await read_sr1000_once();
}

// Taken as sent, relative to the working folder, links followed; every failure is "no".
asio::awaitable<Result<bool>> check_path_exists(CommandEnv&, std::string path) {
  // The error code is never read. Passing it picks the overload of status that does not throw, so
  // a failure becomes a status that exists() reports as false.
  std::error_code ec;
  co_return std::filesystem::exists(std::filesystem::status(path, ec));
}

// Returns a copy of the factory, so callers can keep it without holding env.
SetupSystemFactory setup_system_of(CommandEnv& env) {
  return env.app.state<LinuxSetupState>().system;
}

// The factory is called on each status request, so every check works on a newly made system.
Result<SerialAccessStatus> get_serial_access_status(CommandEnv& env) {
  return serial_access_status(setup_system_of(env)());
}

Result<KeyenceNetworkStatus> get_keyence_network_status(CommandEnv& env) {
  return keyence_network_status(setup_system_of(env)());
}

// Each job is built apart from its co_await: GCC 12 destroys a co_await expression's temporaries
// twice, and these own the set-up system's factory.
asio::awaitable<Result<std::string>> grant_serial_access_command(CommandEnv& env) {
  // The lambda captures the factory by value and calls it only when the job runs, so the system is
  // made on the worker and the job holds no reference to env.
  auto job = [system = setup_system_of(env)] { return grant_serial_access(system()); };
  co_return co_await on_blocking_worker<std::string>(env, std::move(job));
}

asio::awaitable<Result<std::string>> apply_keyence_netplan_command(CommandEnv& env,
                                                                   std::string interface,
                                                                   std::string address) {
  // The interface and address are moved into the lambda so the job owns them while it waits on the
  // worker.
  auto job = [system = setup_system_of(env), interface = std::move(interface),
              address = std::move(address)] {
    return apply_keyence_netplan(system(), interface, address);
  };
  co_return co_await on_blocking_worker<std::string>(env, std::move(job));
}

asio::awaitable<Result<std::string>> remove_keyence_netplan_command(CommandEnv& env) {
  auto job = [system = setup_system_of(env)] { return remove_keyence_netplan(system()); };
  co_return co_await on_blocking_worker<std::string>(env, std::move(job));
}

}  // namespace

// Each Arg names one argument the page sends, in the order of the handler's parameters after env;
// for example "ip" and then "port" fill the ip and port parameters of
// start_keyence_scanner_listener.
std::vector<CommandEntry> keyence_commands() {
  return {
      at_once("get_keyence_config", get_keyence_config),
      at_once("save_keyence_config", save_keyence_config, Arg<KeyenceSaveRequest>{"config"}),
      at_once("is_keyence_configured", is_keyence_configured),
      at_once("is_keyence_connected", is_keyence_connected),
      as_task("start_keyence_scanner_listener", start_keyence_scanner_listener,
              Arg<std::string>{"ip"}, Arg<std::uint16_t>{"port"}),
      as_task("stop_keyence_scanner_listener", stop_keyence_scanner_listener),
      as_task("restart_keyence_scanner_listener", restart_keyence_scanner_listener),
      as_task("probe_keyence_connection", probe_keyence_connection),
      as_task("test_read_keyence", test_read_keyence, Arg<std::string>{"ip"},
              Arg<std::uint16_t>{"port"}),
      as_task("start_read_sr1000", start_read_sr1000),
      as_task("check_path_exists", check_path_exists, Arg<std::string>{"path"}),
      at_once("get_serial_access_status", get_serial_access_status),
      as_task("grant_serial_access", grant_serial_access_command),
      at_once("get_keyence_network_status", get_keyence_network_status),
      as_task("apply_keyence_netplan", apply_keyence_netplan_command, Arg<std::string>{"interface"},
              Arg<std::string>{"address"}),
      as_task("remove_keyence_netplan", remove_keyence_netplan_command),
  };
}

}  // namespace bryl
