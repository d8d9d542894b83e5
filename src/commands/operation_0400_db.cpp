/*
 * Records step 0400's oven time-out in the database through the client held in DbState. A failed
 * update is returned as the command's error, and a good one as "success".
 */
#include "commands/operation_0400_db.h"

#include "services/steps/step_time_updates.h"
#include "state/db_state.h"

namespace bryl {

namespace {

asio::awaitable<Result<std::string>> update_db_from_operation_0400(CommandEnv& env, std::string id,
                                                                   std::string operate_by) {
  auto client = env.app.state<DbState>().client;
  // The id picks the record, and operate_by is recorded with the time-out.
  auto done = co_await update_oven_time_out(*client, std::move(id), std::move(operate_by));
  if (!done.ok()) co_return std::move(done).error();
  co_return std::string("success");
}

}  // namespace

std::vector<CommandEntry> operation_0400_db_commands() {
  return {
      as_task("update_db_from_operation_0400", update_db_from_operation_0400,
              Arg<std::string>{"id"}, Arg<std::string>{"operateBy"}),
  };
}

}  // namespace bryl
