// The setup hook: the first log line and the station's background tasks.
#pragma once

#include "services/db_watchdog.h"
#include "shell/app.h"

namespace bryl {

// The hook with the watchdog's periods given; the test programs shorten them.
shell::SetupHook make_setup_hook(WatchdogTiming watchdog_timing);

// The station's hook, with the watchdog's standard periods.
void on_setup(shell::App& app);

}  // namespace bryl
