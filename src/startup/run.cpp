#include "startup/run.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "lib/dispatcher.h"
#include "platform/sql_client.h"
#include "services/settings/program_log.h"
#include "startup/setup.h"
#include "state/db_state.h"
#include "state/keyence_listener_state.h"
#include "state/plc_session_state.h"

namespace bryl {

namespace {

constexpr std::size_t kContextStackBytes = 8u * 1024 * 1024;
constexpr int kStartupFailureExitCode = 101;

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(nullptr);
  std::_Exit(kStartupFailureExitCode);
}

struct ContextJob {
  const ContextFactory* make_context;
  std::optional<shell::AppContext> context;
};

void* context_thread_main(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  auto result = (*job->make_context)();
  if (!result.ok()) {
    fatal("the generated application context failed during its creation: " +
          result.error().display());
  }
  job->context = std::move(result).value();
  return nullptr;
}

}  // namespace

void refuse_window_close(const shell::WindowHandle&, shell::WindowEvent& event) {
  if (event.kind() == shell::WindowEvent::Kind::CloseRequested) event.prevent_close();
}

shell::AppBuilder assemble_app_builder(const WatchdogTiming& watchdog_timing) {
  shell::AppBuilder builder;
  builder.plugin_opener(true)
      .plugin_dialog()
      .manage(std::make_shared<DbState>())
      .manage(std::make_shared<KeyenceListenerState>(create_keyence_listener_state()))
      .manage(std::make_shared<PlcSessionState>())
      .setup(make_setup_hook(watchdog_timing))
      .on_window_event(refuse_window_close)
      .invoke_handler(dispatch_command);
  return builder;
}

shell::AppContext build_context_on_large_stack(const ContextFactory& make_context) {
  ContextJob job{&make_context, std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStackBytes);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, context_thread_main, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) fatal("unable to create thread with 8MiB stack: " + std::string(std::strerror(rc)));
  pthread_join(thread, nullptr);
  return std::move(*job.context);
}

void run(const BackendFactory& make_backend, const ContextFactory& make_context,
         const WatchdogTiming& watchdog_timing) {
  // It changes the environment, so it goes before the first thread.
  if (auto prepared = platform::prepare_sql_client(); !prepared.ok()) {
    write_log("SQL Server client: " + prepared.error().display());
  }
  shell::AppBuilder builder = assemble_app_builder(watchdog_timing);
  shell::AppContext context = build_context_on_large_stack(make_context);
  shell::App app = builder.build(std::move(context), make_backend());
  Status status = app.backend().run(app);
  fatal("error while running the application: " +
        (status.ok() ? std::string("event loop ended") : status.error().display()));
}

}  // namespace bryl
