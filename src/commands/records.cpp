/*
 * Page commands for the records location, the shared-folder status, record import and the Linux
 * share mapping, each a thin adapter over one services call. The six plain functions return their
 * Result straight away and are registered with at_once. The five coroutines wrap their call in a
 * std::function, hand it to on_blocking_worker and resume with its Result; they are registered
 * with as_task.
 */
#include "commands/records.h"

#include "commands/blocking_command.h"
#include "services/records/record_import.h"
#include "services/steps/recent_records.h"
#include "services/steps/record_open_checks.h"

namespace bryl {

Result<RecordsPathInfo> get_records_path_config(CommandEnv&) {
  return records_location();
}

Result<std::string> test_records_path_command(CommandEnv&, std::string path) {
  return test_records_path(path);
}

Result<ConfigCopyResult> save_records_path_config(CommandEnv& env, RecordsPathConfig config) {
  // Storing, pulling and the status event run in that order.
  BRYL_TRY_STATUS(store_records_path_config(config));
  BRYL_TRY(pulled, pull_config_from_share());
  // Any exception from encoding or emitting the status is dropped, so the pulled result is still
  // returned when the page cannot be told.
  try {
    env.app.emit(kShareStatusEvent, encode_value(shared_folder_status()));
  } catch (...) {
  }
  return pulled;
}

Result<ShareStatus> check_share_status(CommandEnv&) {
  return shared_folder_status();
}

Result<std::string> import_operation_record_file_command(CommandEnv&, std::string source) {
  return import_operation_record_file(source);
}

Result<LinuxShareStatus> get_linux_share_status(CommandEnv&) {
  return linux_share_status();
}

asio::awaitable<Result<ShareMountResult>> map_linux_share_command(CommandEnv& env,
                                                                  MapShareRequest request) {
  // The request is moved into the job, which owns it while it runs on the worker.
  std::function<Result<ShareMountResult>()> job = [request = std::move(request)] {
    return map_linux_share(request);
  };
  // The awaitable is named before the co_await, which keeps owning temporaries out of the co_await
  // expression; every coroutine here follows this pattern.
  auto waiting = on_blocking_worker<ShareMountResult>(env, std::move(job));
  co_return co_await std::move(waiting);
}

asio::awaitable<Result<std::string>> unmap_linux_share_command(CommandEnv& env) {
  std::function<Result<std::string>()> job = [] { return unmap_linux_share(); };
  auto waiting = on_blocking_worker<std::string>(env, std::move(job));
  co_return co_await std::move(waiting);
}

asio::awaitable<Result<bool>> check_file_operation_is_open(CommandEnv& env, std::string name) {
  std::function<Result<bool>()> job = [name = std::move(name)] {
    return operation_file_is_open(name);
  };
  auto waiting = on_blocking_worker<bool>(env, std::move(job));
  co_return co_await std::move(waiting);
}

asio::awaitable<Result<bool>> check_file_barcode_is_open(CommandEnv& env, std::string name) {
  std::function<Result<bool>()> job = [name = std::move(name)] {
    return barcode_file_is_open(name);
  };
  auto waiting = on_blocking_worker<bool>(env, std::move(job));
  co_return co_await std::move(waiting);
}

asio::awaitable<Result<nlohmann::ordered_json>> read_log_file(CommandEnv& env) {
  std::function<Result<nlohmann::ordered_json>()> job = [] {
    // std::time is called inside the job, so the records are read against the clock at the moment
    // the worker runs it, not when the page called.
    return read_recent_records(std::time(nullptr));
  };
  auto waiting = on_blocking_worker<nlohmann::ordered_json>(env, std::move(job));
  co_return co_await std::move(waiting);
}

// The keys in the Arg specs are the JSON names the page sends; the two file checks take fileName
// into their name parameter.
std::vector<CommandEntry> records_commands() {
  return {
      at_once("get_records_path_config", get_records_path_config),
      at_once("test_records_path", test_records_path_command, Arg<std::string>{"path"}),
      at_once("save_records_path_config", save_records_path_config,
              Arg<RecordsPathConfig>{"config"}),
      at_once("check_share_status", check_share_status),
      at_once("import_operation_record_file", import_operation_record_file_command,
              Arg<std::string>{"source"}),
      at_once("get_linux_share_status", get_linux_share_status),
      as_task("map_linux_share", map_linux_share_command, Arg<MapShareRequest>{"request"}),
      as_task("unmap_linux_share", unmap_linux_share_command),
      as_task("check_file_operation_is_open", check_file_operation_is_open,
              Arg<std::string>{"fileName"}),
      as_task("check_file_barcode_is_open", check_file_barcode_is_open,
              Arg<std::string>{"fileName"}),
      as_task("read_log_file", read_log_file),
  };
}

}  // namespace bryl
