/*
 * Starts the station program. It prepares the SQL client, assembles the builder with its managed
 * states, setup hook, close listener and command handler, and builds the context on a thread with
 * an 8 MiB stack. It then builds the app with the backend and runs the backend's event loop. Every
 * exit from this path, including a normal end of the loop, goes through fatal with exit code 101.
 */
#include "startup/run.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/sql_client.h"
#include "platform/thread.h"
#include "services/settings/program_log.h"
#include "startup/dispatcher.h"
#include "startup/setup.h"
#include "state/db_state.h"
#include "state/keyence_listener_state.h"
#include "state/label_launcher_state.h"
#include "state/plc_session_state.h"
#include "state/updater_state.h"

namespace bryl {

namespace {

constexpr std::size_t kContextStackBytes = 8u * 1024 * 1024;
constexpr int kStartupFailureExitCode = 101;

// Flushes every open output stream, then calls _Exit, which skips atexit handlers and static
// destructors.
[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(nullptr);
  std::_Exit(kStartupFailureExitCode);
}

// Carries the factory to the worker thread and receives the context back; it is an optional
// because the context only exists once the thread has made it.
struct ContextJob {
  const ContextFactory* make_context;
  std::optional<shell::AppContext> context;
};

// A failing factory ends the whole process from inside the worker thread, so a failure never
// reaches the caller.
void make_context_of(ContextJob* job) {
  auto result = (*job->make_context)();
  if (!result.ok()) {
    fatal("the generated application context failed during its creation: " +
          result.error().display());
  }
  job->context = std::move(result).value();
}

}  // namespace

void refuse_window_close(const shell::WindowHandle&, shell::WindowEvent& event) {
  // Only close requests are refused; every other event kind passes through untouched.
  if (event.kind() == shell::WindowEvent::Kind::CloseRequested) event.prevent_close();
}

shell::AppBuilder assemble_app_builder(const WatchdogTiming& watchdog_timing,
                                       const UpdaterState& updater,
                                       SetupSystemFactory setup_system) {
  shell::AppBuilder builder;
  builder.plugin_opener(true)
      .plugin_dialog()
      .manage(std::make_shared<DbState>())
      .manage(std::make_shared<KeyenceListenerState>(create_keyence_listener_state()))
      .manage(std::make_shared<PlcSessionState>())
      .manage(std::make_shared<UpdaterState>(updater))
      .manage(std::make_shared<LabelLauncherState>())
      .manage(std::make_shared<LinuxSetupState>(LinuxSetupState{std::move(setup_system)}))
      .setup(make_setup_hook(watchdog_timing))
      .on_window_event(refuse_window_close)
      .invoke_handler(dispatch_command);
  return builder;
}

shell::AppContext build_context_on_large_stack(const ContextFactory& make_context) {
  ContextJob job{&make_context, std::nullopt};
  const int rc =
      platform::run_on_thread_with_stack(kContextStackBytes, [&job] { make_context_of(&job); });
  // A non-zero code means the thread could not be started, and strerror turns the code into a
  // readable message.
  if (rc != 0) fatal("unable to create thread with 8MiB stack: " + std::string(std::strerror(rc)));
  // make_context_of either fills the context or ends the process, so once the thread has run with
  // a zero code the optional holds a value.
  return std::move(*job.context);
}

void run(const BackendFactory& make_backend, const ContextFactory& make_context,
         const WatchdogTiming& watchdog_timing, SetupSystemFactory setup_system) {
  // It changes the environment, so it goes before the first thread.
  if (auto prepared = platform::prepare_sql_client(); !prepared.ok()) {
    write_log("SQL Server client: " + prepared.error().display());
  }
  // An empty UpdaterState keeps the built-in release key and the 20 s check and 300 s download
  // bounds.
  shell::AppBuilder builder = assemble_app_builder(watchdog_timing, {}, std::move(setup_system));
  shell::AppContext context = build_context_on_large_stack(make_context);
  shell::App app = builder.build(std::move(context), make_backend());
  Status status = app.backend().run(app);
  // The event loop returning at all is treated as fatal; an ok status is reported as "event loop
  // ended".
  fatal("error while running the application: " +
        (status.ok() ? std::string("event loop ended") : status.error().display()));
}

}  // namespace bryl
