/*
 * Runs one statement on the client's held connection while holding the client's lock. It answers
 * the rows as JSON or just success, and passes the error back when no connection is held.
 */
#include "services/db/db_statement.h"

#include "services/db/sql_query.h"

namespace bryl {

asio::awaitable<Result<JsonRows>> query_locked(DbClient& client, std::string statement,
                                               SqlParams params) {
  auto guard = co_await client.mutex.lock();
  auto connection = held_connection(client);
  if (!connection.ok()) co_return connection.error();
  co_return co_await query_json_rows(*connection.value(), std::move(statement), std::move(params));
}

asio::awaitable<Status> execute_locked(DbClient& client, std::string statement, SqlParams params) {
  auto guard = co_await client.mutex.lock();
  auto connection = held_connection(client);
  if (!connection.ok()) co_return connection.error();
  auto count =
      co_await query_row_count(*connection.value(), std::move(statement), std::move(params));
  // The row count is checked only for an error and then dropped.
  if (!count.ok()) co_return std::move(count).error();
  co_return ok_status();
}

}  // namespace bryl
