// The run routine: assembles the application, builds its context on a thread with a large
// stack, and runs the shell's event loop.
#pragma once

#include <functional>
#include <memory>

#include "services/db/db_watchdog.h"
#include "shell/app.h"
#include "shell/context.h"
#include "state/linux_setup_state.h"
#include "state/updater_state.h"

namespace bryl {

using BackendFactory = std::function<std::unique_ptr<shell::ShellBackend>()>;
using ContextFactory = std::function<Result<shell::AppContext>()>;

// Facilities, the managed states, the setup hook, the window listener and the command
// handler, in that order. The test programs shorten the watchdog's periods, may script the
// system the Linux set-up commands act on and set the update check's key and time-outs.
shell::AppBuilder assemble_app_builder(const WatchdogTiming& watchdog_timing = {},
                                       const UpdaterState& updater = {},
                                       SetupSystemFactory setup_system = system_setup);

// Refuses every native close request; the page asks the operator instead.
void refuse_window_close(const shell::WindowHandle& window, shell::WindowEvent& event);

// Builds the context on its own thread with an 8 MiB stack; a failure ends the process with
// exit code 101.
shell::AppContext build_context_on_large_stack(const ContextFactory& make_context);

[[noreturn]] void run(const BackendFactory& make_backend,
                      const ContextFactory& make_context = shell::generate_context,
                      const WatchdogTiming& watchdog_timing = {},
                      SetupSystemFactory setup_system = system_setup);

}  // namespace bryl
