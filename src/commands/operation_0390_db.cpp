/*
 * Runs step 0390's database commands against the shared client kept in DbState, plus a record-file
 * search for the last serial. The write commands go through success_of, which awaits a Status and
 * turns success into the string "success". The read commands return rows or JSON from the step
 * services unchanged. Serial lookups either go through resolve_last_serial, query the held
 * connection under the client's mutex, or scan the record files on the blocking pool.
 */
#include "commands/operation_0390_db.h"

#include "runtime/blocking.h"
#include "services/steps/last_serial.h"
#include "services/steps/master_data.h"
#include "services/steps/operation_0390_db.h"
#include "services/steps/step_time_updates.h"
#include "state/db_state.h"

namespace bryl {

namespace {

using nlohmann::ordered_json;

// Takes the service's awaitable by value and awaits it: an error is passed on as is, and success
// becomes "success".
asio::awaitable<Result<std::string>> success_of(asio::awaitable<Status> work) {
  auto done = co_await std::move(work);
  if (!done.ok()) co_return std::move(done).error();
  co_return std::string("success");
}

asio::awaitable<Result<std::string>> insert_db_from_operation_0390(CommandEnv& env,
                                                                   ordered_json payload) {
  // The client is read from DbState afresh on each call, so a connection put in place in the
  // meantime is used.
  auto client = env.app.state<DbState>().client;
  co_return co_await success_of(insert_operation_record(*client, std::move(payload)));
}

asio::awaitable<Result<std::string>> update_db_record_from_operation_0390(CommandEnv& env,
                                                                          std::string id,
                                                                          ordered_json payload) {
  auto client = env.app.state<DbState>().client;
  co_return co_await success_of(
      update_operation_record(*client, std::move(id), std::move(payload)));
}

asio::awaitable<Result<std::string>> update_db_from_operation_0390(CommandEnv& env, std::string id,
                                                                   std::string value) {
  auto client = env.app.state<DbState>().client;
  co_return co_await success_of(update_prepare_2d_date(*client, std::move(id), std::move(value)));
}

asio::awaitable<Result<JsonRows>> get_data_for_mapping_operation_0390(CommandEnv& env) {
  auto client = env.app.state<DbState>().client;
  co_return co_await read_master_data(*client);
}

asio::awaitable<Result<JsonRows>> get_dataentry_form_0390(CommandEnv& env) {
  auto client = env.app.state<DbState>().client;
  co_return co_await read_barcode_matrix(*client);
}

asio::awaitable<Result<ordered_json>> resolve_last_sn_0390(CommandEnv& env,
                                                           std::string part_number) {
  auto client = env.app.state<DbState>().client;
  // Hands the resolver the client, the runtime's blocking pool and today's local date, then turns
  // its result into JSON with last_sn_json.
  auto result = co_await resolve_last_serial(*client, env.app.runtime().blocking_pool(),
                                             std::move(part_number), today_local());
  co_return last_sn_json(result);
}

asio::awaitable<Result<JsonRows>> get_last_sn_operation_from_db_0390(CommandEnv& env,
                                                                     std::string part_number) {
  auto client = env.app.state<DbState>().client;
  // The lock is held until the coroutine returns, so the connection check and the query see the
  // same connection and no other command can use it in between.
  auto guard = co_await client->mutex.lock();
  // Checked only after locking, because the connection could change while the lock was being
  // awaited.
  if (!client->connection) co_return AppError::database_not_connected();
  co_return co_await query_last_serial(*client->connection, std::move(part_number));
}

asio::awaitable<Result<std::string>> get_last_sn_operation_from_file_0390(CommandEnv& env,
                                                                          std::string part_number) {
  auto job = [part_number = std::move(part_number)] {
    // When no serial is found the page gets an empty string, not an error.
    return find_last_serial_in_records(part_number, today_local()).value_or("");
  };
  // The record-file scan blocks, so it runs on the runtime's blocking pool.
  co_return co_await run_blocking(env.app.runtime().blocking_pool(), std::move(job));
}

}  // namespace

std::vector<CommandEntry> operation_0390_db_commands() {
  return {
      as_task("insert_db_from_operation_0390", insert_db_from_operation_0390,
              Arg<ordered_json>{"payload"}),
      as_task("update_db_record_from_operation_0390", update_db_record_from_operation_0390,
              Arg<std::string>{"id"}, Arg<ordered_json>{"payload"}),
      as_task("update_db_from_operation_0390", update_db_from_operation_0390,
              Arg<std::string>{"id"}, Arg<std::string>{"value"}),
      as_task("get_data_for_mapping_operation_0390", get_data_for_mapping_operation_0390),
      as_task("get_dataentry_form_0390", get_dataentry_form_0390),
      as_task("resolve_last_sn_0390", resolve_last_sn_0390, Arg<std::string>{"partNumber"}),
      as_task("get_last_sn_operation_from_db_0390", get_last_sn_operation_from_db_0390,
              Arg<std::string>{"partNumber"}),
      as_task("get_last_sn_operation_from_file_0390", get_last_sn_operation_from_file_0390,
              Arg<std::string>{"partNumber"}),
  };
}

}  // namespace bryl
