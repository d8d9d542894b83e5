// The station program as a label-printing edition would answer get_platform_info: printing is
// supported, so the print page goes on to the print route (which the tests point at the
// label-program stand-in). Everything else is the shipped program.
#include "platform/system_info.h"
#include "shell/webkitgtk/window_backend.h"
#include "startup/run.h"

// Linked before the library, so the library's own answer is never pulled in.
bool bryl::platform::label_printing_supported() {
  return true;
}

int main() {
  bryl::run([] { return bryl::shell::make_window_backend(); });
}
