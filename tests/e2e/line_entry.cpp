// The station program for the whole-line window test: label printing answered as supported (so
// the print page goes on to the label-program stand-in) and the database watchdog passing every
// second, so that the test sees the database go and come back within seconds. Everything else is
// the shipped program.
#include <chrono>

#include "platform/system_info.h"
#include "shell/webkitgtk/window_backend.h"
#include "startup/run.h"

// Linked before the library, so the library's own answer is never pulled in.
bool bryl::platform::label_printing_supported() {
  return true;
}

int main() {
  bryl::WatchdogTiming timing;
  timing.pass_period = std::chrono::seconds(1);
  bryl::run([] { return bryl::shell::make_window_backend(); }, bryl::shell::generate_context,
            timing);
}
