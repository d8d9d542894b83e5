#include "commands/update.h"

#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <chrono>

#include "commands/app.h"
#include "runtime/blocking.h"
#include "services/settings/program_log.h"
#include "services/settings/settings_folders.h"
#include "services/update/update_endpoint.h"
#include "state/updater_state.h"

namespace bryl {

namespace {

constexpr auto kExitDelay = std::chrono::milliseconds(800);

// Read afresh on every call: a station picks up a changed update_server.json at its next check.
Result<UpdateCheckOptions> check_options(const shell::App& app) {
  BRYL_TRY(endpoint, read_update_endpoint());
  UpdateCheckOptions options;
  options.running_version = app.context().version;
  options.endpoint = std::move(endpoint);
  options.timeout = app.state<UpdaterState>().check_timeout;
  options.log = [](std::string_view line) { write_log(line); };
  return options;
}

// Leaves through kill_app, so whatever the orderly shutdown switches off is switched off here
// too.
asio::awaitable<void> exit_after_update(shell::App app) {
  asio::steady_timer timer(co_await asio::this_coro::executor, kExitDelay);
  co_await timer.async_wait(asio::use_awaitable);
  CommandEnv env{app};
  (void)co_await kill_app(env);
}

}  // namespace

asio::awaitable<Result<UpdateInfo>> check_app_update(CommandEnv& env,
                                                     std::optional<bool> startup_log) {
  const shell::App app = env.app;
  const bool log = startup_log.value_or(false);
  // Named before the await: GCC 12 destroys a lambda temporary of a co_await twice, which here
  // would let go of the application handle it holds once too often.
  auto job = [app, log]() -> Result<UpdateInfo> {
    BRYL_TRY(options, check_options(app));
    BRYL_TRY(check, check_for_update(options, log));
    return std::move(check.info);
  };
  co_return co_await run_blocking(app.runtime().blocking_pool(), std::move(job));
}

asio::awaitable<Result<ApplyUpdateResult>> apply_app_update(CommandEnv& env) {
  const shell::App app = env.app;
  auto job = [app]() -> Result<ApplyUpdateResult> {
    BRYL_TRY(check, check_options(app));
    const auto& updater = app.state<UpdaterState>();
    UpdateApplyOptions options;
    options.check = std::move(check);
    options.release_public_key_pem = updater.release_public_key_pem;
    options.download_timeout = updater.download_timeout;
    options.program_path = program_file;
    options.start_script = platform::start_replace_script;
    return apply_update(options);
  };
  auto result = co_await run_blocking(app.runtime().blocking_pool(), std::move(job));
  if (result.ok()) app.runtime().spawn(exit_after_update(app));
  co_return result;
}

std::vector<CommandEntry> update_commands() {
  return {
      as_task("check_app_update", check_app_update, OptionalArg<bool>{"startupLog"}),
      as_task("apply_app_update", apply_app_update),
  };
}

}  // namespace bryl
