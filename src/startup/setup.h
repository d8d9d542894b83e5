// The setup hook: the first log line and the station's background tasks.
#pragma once

#include "services/db/db_watchdog.h"
#include "shell/app.h"

namespace bryl {

// The station's hook; the test programs shorten the watchdog's periods.
void on_setup(shell::App& app, const WatchdogTiming& watchdog_timing = {});

// on_setup with the given periods, as the builder takes a hook.
shell::SetupHook make_setup_hook(WatchdogTiming watchdog_timing);

}  // namespace bryl
