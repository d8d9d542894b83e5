#include "startup/setup.h"

#include <asio/post.hpp>

#include "services/plc/plc_status.h"
#include "services/records/stale_temp_sweep.h"
#include "services/scanner/keyence_status.h"
#include "services/settings/config_copy.h"
#include "services/settings/program_log.h"
#include "services/share/share_status.h"
#include "services/sync/sync.h"
#include "shell/app_emitter.h"
#include "state/db_state.h"
#include "state/keyence_listener_state.h"
#include "state/plc_session_state.h"

namespace bryl {

namespace {

// The watchdog of the application: its connection, pool and events, and the resynchronisation it
// starts whenever the database comes back.
WatchdogEnv watchdog_env_of(const shell::App& app, const WatchdogTiming& timing) {
  WatchdogEnv env;
  env.timing = timing;
  env.client = app.state<DbState>().client;
  env.pool = &app.runtime().blocking_pool();
  env.emit = shell::app_emitter(app);
  env.start_resync = [app] { start_resync(app.state<DbState>(), app.runtime()); };
  env.print_line = print_status_line;
  return env;
}

}  // namespace

void on_setup(shell::App& app, const WatchdogTiming& watchdog_timing) {
  write_log("Connecting database...");
  Runtime& runtime = app.runtime();
  runtime.spawn(run_db_watchdog(watchdog_env_of(app, watchdog_timing)));
  runtime.spawn(config_copy_task(runtime.blocking_pool()));
  asio::post(runtime.blocking_pool(), remove_stale_temp_files_at_start);
  runtime.spawn(plc_status_task(runtime.blocking_pool(), app.state<PlcSessionState>(),
                                shell::app_emitter(app)));
  runtime.spawn(keyence_status_task(app.state<KeyenceListenerState>(), shell::app_emitter(app)));
  runtime.spawn(share_status_task(runtime.blocking_pool(), shell::app_emitter(app)));
}

shell::SetupHook make_setup_hook(WatchdogTiming watchdog_timing) {
  return [watchdog_timing](shell::App& app) { on_setup(app, watchdog_timing); };
}

}  // namespace bryl
