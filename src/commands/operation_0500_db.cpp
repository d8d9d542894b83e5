/*
 * Records step 0500's results in the database through the client held in DbState: the last-scan
 * values of one record, and a set of barcode readings.
 */
#include "commands/operation_0500_db.h"

#include "services/steps/barcode_reading_db.h"
#include "services/steps/step_time_updates.h"
#include "state/db_state.h"

namespace bryl {

namespace {

asio::awaitable<Result<std::string>> update_db_from_operation_0500(CommandEnv& env, std::string id,
                                                                   std::string value1,
                                                                   std::string value2,
                                                                   std::string value3,
                                                                   std::string value4) {
  auto client = env.app.state<DbState>().client;
  // The four values fill LastScanValues by position, so value1 to value4 must stay in the order
  // the page sends them.
  LastScanValues values{std::move(value1), std::move(value2), std::move(value3), std::move(value4)};
  auto done = co_await update_last_scan(*client, std::move(id), std::move(values));
  if (!done.ok()) co_return std::move(done).error();
  co_return std::string("success");
}

asio::awaitable<Result<std::string>> insert_barcode_reading_0500(CommandEnv& env, ScanRows data) {
  auto client = env.app.state<DbState>().client;
  // The insert's result is returned unchanged, not mapped to "success" like
  // update_db_from_operation_0500.
  co_return co_await insert_barcode_readings(*client, std::move(data));
}

}  // namespace

std::vector<CommandEntry> operation_0500_db_commands() {
  return {
      as_task("update_db_from_operation_0500", update_db_from_operation_0500,
              Arg<std::string>{"id"}, Arg<std::string>{"value1"}, Arg<std::string>{"value2"},
              Arg<std::string>{"value3"}, Arg<std::string>{"value4"}),
      as_task("insert_barcode_reading_0500", insert_barcode_reading_0500, Arg<ScanRows>{"data"}),
  };
}

}  // namespace bryl
