/*
 * Wires the station's background work into the application's setup hook. on_setup first registers
 * a listener that refreshes the caches whenever the database is reported online, then spawns the
 * database watchdog, the config copy and the PLC, code-reader and share status tasks. The tasks
 * that announce status each get an emitter holding its own copy of the app. make_setup_hook binds
 * the watchdog periods so the builder can take a one-argument hook.
 */
#include "startup/setup.h"

#include "services/plc/plc_status.h"
#include "services/scanner/keyence_status.h"
#include "services/settings/config_copy.h"
#include "services/settings/program_log.h"
#include "services/share/share_status.h"
#include "services/station/master_data_cache.h"
#include "state/db_state.h"
#include "state/keyence_listener_state.h"
#include "state/plc_session_state.h"

namespace bryl {

namespace {
// Each task gets its own copy of the application handle.
Emitter emitter_of(const shell::App& app) {
  // The app is captured by value, so the emitter keeps its own copy for as long as the task holds
  // it.
  return [app](const std::string& event, const nlohmann::ordered_json& payload) {
    app.emit(event, payload);
  };
}

}  // namespace

// The runtime and the state outlive the listener, which the application owns.
void refresh_caches_when_online(shell::App& app) {
  Runtime* runtime = &app.runtime();
  auto client = app.state<DbState>().client;
  app.listen("db-status-changed", [runtime, client](const nlohmann::ordered_json& online) {
    // Only a payload that equals JSON true starts a refresh; false and any other value are
    // ignored. The refresh is spawned and not awaited.
    if (online == true) runtime->spawn(refresh_both_caches(client));
  });
}

void on_setup(shell::App& app, const WatchdogTiming& watchdog_timing) {
  write_log("Connecting database...");
  // The listener is registered before the watchdog is spawned, so the watchdog's first online
  // report already reaches it.
  refresh_caches_when_online(app);
  Runtime& runtime = app.runtime();
  runtime.spawn(db_watchdog(app, watchdog_timing));
  runtime.spawn(config_copy_task(runtime.blocking_pool()));
  runtime.spawn(
      plc_status_task(runtime.blocking_pool(), app.state<PlcSessionState>(), emitter_of(app)));
  runtime.spawn(keyence_status_task(app.state<KeyenceListenerState>(), emitter_of(app)));
  runtime.spawn(share_status_task(runtime.blocking_pool(), emitter_of(app)));
}

shell::SetupHook make_setup_hook(WatchdogTiming watchdog_timing) {
  // The periods are copied into the hook, so the caller's WatchdogTiming need not outlive it.
  return [watchdog_timing](shell::App& app) { on_setup(app, watchdog_timing); };
}

}  // namespace bryl
