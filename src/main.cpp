// Process entry: the station takes no command-line arguments of its own.
#include "startup/run.h"

#if BRYL_WITH_WINDOW
#include "shell/webkitgtk/window_backend.h"
#else
#include "shell/headless/headless_backend.h"
#endif

int main() {
#if BRYL_WITH_WINDOW
  bryl::run([] { return bryl::shell::make_window_backend(); });
#else
  bryl::run([] { return std::make_unique<bryl::shell::HeadlessBackend>(); });
#endif
}
