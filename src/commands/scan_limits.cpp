/*
 * The page's scan-limit commands. Each one builds a std::function that calls the station's limit
 * service with this PC's name and runs it on the blocking worker through run_on_worker. The table
 * registers all three with as_task.
 */
#include "commands/scan_limits.h"

#include <functional>

#include "commands/blocking_command.h"
#include "services/settings/settings_folders.h"
#include "services/station/scan_limits.h"

namespace bryl {

namespace {

using nlohmann::ordered_json;

// Each job is built before the co_await: GCC 12 destroys temporaries of a co_await expression
// twice when they own resources.
template <class T>
asio::awaitable<Result<T>> run_on_worker(CommandEnv& env, std::function<Result<T>()> job) {
  auto waiting = on_blocking_worker<T>(env, std::move(job));
  auto outcome = co_await std::move(waiting);
  co_return outcome;
}

asio::awaitable<Result<ordered_json>> get_limit_settings_command(CommandEnv& env) {
  // this_pc_name() is evaluated inside the job, so it runs on the worker at the moment the job
  // runs.
  std::function<Result<ordered_json>()> job = [] { return get_limit_settings(this_pc_name()); };
  // This is not a coroutine itself: it returns run_on_worker's awaitable, whose frame takes
  // ownership of the job.
  return run_on_worker(env, std::move(job));
}

asio::awaitable<Result<ordered_json>> read_json_limit_file(CommandEnv& env, std::string filename) {
  std::function<Result<ordered_json>()> job = [filename = std::move(filename)] {
    return read_limit_file(filename, this_pc_name());
  };
  return run_on_worker(env, std::move(job));
}

asio::awaitable<Result<Unit>> save_json_limit_file(CommandEnv& env, std::string filename,
                                                   ordered_json payload) {
  std::function<Result<Unit>()> job = [filename = std::move(filename),
                                       payload = std::move(payload)]() mutable {
    return save_limit_file(filename, this_pc_name(), std::move(payload));
  };
  return run_on_worker(env, std::move(job));
}

}  // namespace

std::vector<CommandEntry> scan_limit_commands() {
  // The page sends filename and payload under those keys; payload is passed on as raw JSON.
  return {
      as_task("get_limit_settings", get_limit_settings_command),
      as_task("read_json_limit_file", read_json_limit_file, Arg<std::string>{"filename"}),
      as_task("save_json_limit_file", save_json_limit_file, Arg<std::string>{"filename"},
              Arg<ordered_json>{"payload"}),
  };
}

}  // namespace bryl
