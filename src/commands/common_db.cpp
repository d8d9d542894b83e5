/*
 * Registers the batch, work-week and cached-data commands, all as tasks. Most take the DbState
 * client and await one service call on it. Calls that produce no value answer the text "success",
 * or pass their error on unchanged. The two read commands return a cached JSON file and never
 * touch the database client.
 */
#include "commands/common_db.h"

#include "services/station/batch_lookup.h"
#include "services/station/master_data_cache.h"
#include "state/db_state.h"

namespace bryl {

namespace {

asio::awaitable<Result<JsonRows>> get_data_batch_sn(CommandEnv& env, std::string value) {
  // The client handle is copied into the coroutine frame before the await.
  auto client = env.app.state<DbState>().client;
  co_return co_await batch_record_rows(*client, std::move(value));
}

asio::awaitable<Result<JsonRows>> get_0500_lat_scan_time(CommandEnv& env, std::string value) {
  auto client = env.app.state<DbState>().client;
  co_return co_await last_scan_time_rows(*client, std::move(value));
}

asio::awaitable<Result<std::string>> add_more_work_week(CommandEnv& env, std::string column_name,
                                                        std::string cell_value) {
  auto client = env.app.state<DbState>().client;
  // Both strings are moved into the service, which is awaited under the same client.
  auto done = co_await add_work_week_cell(*client, std::move(column_name), std::move(cell_value));
  // The service's error is handed to the page as it stands, with no extra text.
  if (!done.ok()) co_return std::move(done).error();
  co_return std::string("success");
}

asio::awaitable<Result<JsonRows>> get_work_week(CommandEnv& env) {
  auto client = env.app.state<DbState>().client;
  co_return co_await work_week_rows(*client);
}

asio::awaitable<Result<std::string>> save_tb_mater_data_to_file(CommandEnv& env) {
  auto client = env.app.state<DbState>().client;
  // Refreshes the local master data cache from the database. The "read" command below serves this
  // cache.
  auto done = co_await refresh_master_data_cache(*client);
  if (!done.ok()) co_return std::move(done).error();
  co_return std::string("success");
}

asio::awaitable<Result<std::string>> save_tb_barcode_matrix_to_file(CommandEnv& env) {
  auto client = env.app.state<DbState>().client;
  auto done = co_await refresh_barcode_matrix_cache(*client);
  if (!done.ok()) co_return std::move(done).error();
  co_return std::string("success");
}

asio::awaitable<Result<JsonRows>> read_tb_mater_data(CommandEnv&) {
  // Reads only the file written by the matching save command, with no database access.
  co_return read_cache_json(kMasterDataCacheFile);
}

asio::awaitable<Result<JsonRows>> read_tb_barcode_matrix(CommandEnv&) {
  co_return read_cache_json(kBarcodeMatrixCacheFile);
}

}  // namespace

// The camelCase keys are the page's argument names, decoded in order into the function's
// parameters.
std::vector<CommandEntry> common_db_commands() {
  return {
      as_task("get_data_batch_sn", get_data_batch_sn, Arg<std::string>{"value"}),
      as_task("get_0500_lat_scan_time", get_0500_lat_scan_time, Arg<std::string>{"value"}),
      as_task("add_more_work_week", add_more_work_week, Arg<std::string>{"columnName"},
              Arg<std::string>{"cellValue"}),
      as_task("get_work_week", get_work_week),
      as_task("save_tb_mater_data_to_file", save_tb_mater_data_to_file),
      as_task("save_tb_barcode_matrix_to_file", save_tb_barcode_matrix_to_file),
      as_task("read_tb_mater_data", read_tb_mater_data),
      as_task("read_tb_barcode_matrix", read_tb_barcode_matrix),
  };
}

}  // namespace bryl
