// The orderly end of the station, shared by every way the program ends on purpose: the scanner
// listener stopped, the trigger monitor told to end, an alert output the program left ON
// switched off, the PLC connection closed.
#pragma once

#include <asio/awaitable.hpp>

#include "shell/app.h"

namespace bryl {

// Returns when every step is done; failures are dropped, so nothing keeps the process alive.
// The caller ends the process.
asio::awaitable<void> shut_down_station(shell::App app);

// The alert step alone, for ends that cannot wait for the listener (the last window destroyed).
void switch_off_alert_before_exit(const shell::App& app);

}  // namespace bryl
