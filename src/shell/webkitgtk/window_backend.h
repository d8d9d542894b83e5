// The WebKitGTK window backend, behind ShellBackend so that nothing else includes GTK.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "shell/app.h"

namespace bryl::shell {

struct WindowBackendOptions {
  // Lets WebKitWebDriver control window "main". Only the window tests ask for it, through the
  // browser arguments they hand the driver; the driver's inspector address must be loopback.
  bool automation = false;
};

// Reads the options from the process's own command line, whose only accepted argument is
// "--automation"; anything else is ignored.
WindowBackendOptions window_options_from_command_line();
WindowBackendOptions window_options_from_args(const std::vector<std::string>& args);

std::unique_ptr<ShellBackend> make_window_backend(WindowBackendOptions options);
std::unique_ptr<ShellBackend> make_window_backend();

}  // namespace bryl::shell
