// The station program with the database watchdog passing every second instead of every 30 s, so
// that the window tests see the database go and come back within seconds. Everything else is the
// shipped program.
#include <chrono>

#include "startup/run.h"
#include "shell/webkitgtk/window_backend.h"

int main() {
  bryl::WatchdogTiming timing;
  timing.pass_period = std::chrono::seconds(1);
  bryl::run([] { return bryl::shell::make_window_backend(); }, bryl::shell::generate_context,
            timing);
}
