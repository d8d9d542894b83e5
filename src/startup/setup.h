// The setup hook: the first log line and the station's background tasks.
#pragma once

#include "services/db/db_watchdog.h"
#include "shell/app.h"

namespace bryl {

// Every report of the database as reachable (the watchdog's, a reconnect's) refreshes the
// offline copies of the master data and the layouts, without waiting for them.
void refresh_caches_when_online(shell::App& app);

// The station's hook; the test programs shorten the watchdog's periods.
void on_setup(shell::App& app, const WatchdogTiming& watchdog_timing = {});

// on_setup with the given periods, as the builder takes a hook.
shell::SetupHook make_setup_hook(WatchdogTiming watchdog_timing);

}  // namespace bryl
