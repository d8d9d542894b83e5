// The station program with the database watchdog passing every second instead of every 30 s, so
// that the window tests see the database go and come back within seconds. With
// BRYL_TEST_SETUP_SCRIPT naming a script, the Linux set-up commands act on the scripted system of
// e2e/scripted_setup.h instead of this machine. Everything else is the shipped program.
#include <chrono>
#include <cstdlib>

#include "e2e/scripted_setup.h"
#include "shell/webkitgtk/window_backend.h"
#include "startup/run.h"

int main() {
  bryl::WatchdogTiming timing;
  timing.pass_period = std::chrono::seconds(1);
  bryl::SetupSystemFactory setup_system = bryl::system_setup;
  if (const char* script = std::getenv("BRYL_TEST_SETUP_SCRIPT"); script && *script) {
    setup_system = [path = std::filesystem::path(script)] {
      return bryl::test::scripted_setup(path);
    };
  }
  bryl::run([] { return bryl::shell::make_window_backend(); }, bryl::shell::generate_context,
            timing, std::move(setup_system));
}
