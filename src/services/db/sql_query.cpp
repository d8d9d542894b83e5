/*
 * Turns the blocking SQL calls into coroutines. Each one copies the connection's shared link into
 * a job and awaits that job on the connection's blocking pool. `ping_db` instead runs its job
 * under a time limit. When that limit runs out, it cancels the statement and waits, for at most
 * `drain_limit`, on an event that the job sets once its call has returned.
 */
#include "services/db/sql_query.h"

#include "runtime/async_event.h"
#include "runtime/blocking.h"

namespace bryl {

asio::awaitable<Result<JsonRows>> query_json_rows(SqlConnection& connection, std::string statement,
                                                  SqlParams params) {
  // Holding a copy of the shared_ptr keeps the link alive inside the job even if the connection is
  // dropped while the job runs.
  auto link = connection.link();
  // Named before the await: GCC 12 mishandles lambda temporaries inside co_await.
  auto job = [link, statement = std::move(statement), params = std::move(params)]() mutable {
    return run_sql_rows(*link, statement, std::move(params));
  };
  co_return co_await run_blocking(connection.pool(), std::move(job));
}

asio::awaitable<Result<JsonRows>> query_prepared_json_rows(SqlConnection& connection,
                                                           std::string statement,
                                                           SqlParams params) {
  auto link = connection.link();
  auto job = [link, statement = std::move(statement), params = std::move(params)] {
    // run_prepared_sql_rows takes the params by const reference, so this lambda does not need to
    // be mutable.
    return run_prepared_sql_rows(*link, statement, params);
  };
  co_return co_await run_blocking(connection.pool(), std::move(job));
}

asio::awaitable<Result<std::int64_t>> query_row_count(SqlConnection& connection,
                                                      std::string statement, SqlParams params) {
  auto link = connection.link();
  auto job = [link, statement = std::move(statement), params = std::move(params)]() mutable {
    return run_sql_count(*link, statement, std::move(params));
  };
  co_return co_await run_blocking(connection.pool(), std::move(job));
}

asio::awaitable<Status> run_sql_statement(SqlConnection& connection, std::string statement) {
  auto link = connection.link();
  auto job = [link, statement = std::move(statement)] { return run_sql_discard(*link, statement); };
  co_return co_await run_blocking(connection.pool(), std::move(job));
}

Result<SqlConnection*> held_connection(DbClient& client) {
  // The returned pointer does not own the connection and stays valid only while
  // `client.connection` holds it.
  if (!client.connection) return AppError::database_not_connected();
  return client.connection.get();
}

asio::awaitable<bool> ping_db(SqlConnection* connection, std::chrono::steady_clock::duration limit,
                              std::chrono::steady_clock::duration drain_limit) {
  if (!connection) co_return false;
  auto link = connection->link();
  // Shared so the job can still set the event after ping_db has given up and returned.
  auto finished = std::make_shared<AsyncEvent>();
  auto job = [link, finished] {
    // The event is set whether the ping succeeded or failed, so the drain wait ends as soon as the
    // call returns.
    bool ok = run_sql_discard(*link, "SELECT 1").ok();
    finished->set();
    return ok;
  };
  auto result = co_await run_blocking_for(connection->pool(), std::move(job), limit);
  if (result) co_return *result;
  // The job keeps running on the pool; cancelling only asks the server to stop, and the wait below
  // bounds how long we stay for its return.
  cancel_sql(*link);
  co_await finished->wait_for(drain_limit);
  // A timed-out ping reports false whether or not the drain finished in time.
  co_return false;
}

}  // namespace bryl
