/*
 * Records step 0610's MBB packing in the database through the client held in DbState, returning
 * "success" or the update's error.
 */
#include "commands/operation_0610_db.h"

#include "services/steps/step_time_updates.h"
#include "state/db_state.h"

namespace bryl {

namespace {

asio::awaitable<Result<std::string>> update_db_from_operation_0610(CommandEnv& env, std::string id,
                                                                   std::string operate_by,
                                                                   std::string diff_time) {
  auto client = env.app.state<DbState>().client;
  // The operator and the page's diffTime string are both passed to the update for the record with
  // this id.
  auto done = co_await update_mbb_packing(*client, std::move(id), std::move(operate_by),
                                          std::move(diff_time));
  if (!done.ok()) co_return std::move(done).error();
  co_return std::string("success");
}

}  // namespace

std::vector<CommandEntry> operation_0610_db_commands() {
  return {
      as_task("update_db_from_operation_0610", update_db_from_operation_0610,
              Arg<std::string>{"id"}, Arg<std::string>{"operateBy"}, Arg<std::string>{"diffTime"}),
  };
}

}  // namespace bryl
