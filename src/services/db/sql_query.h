// Running statements on the held connection from coroutines: the row query every feature uses,
// and the bounded ping of the watchdog.
#pragma once

#include <asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <string>

#include "services/db/sql_connection.h"
#include "state/db_state.h"

namespace bryl {

// Every row of every result set as JSON objects; the caller holds the lock on the connection.
asio::awaitable<Result<JsonRows>> query_json_rows(SqlConnection& connection, std::string statement,
                                                  SqlParams params);

// The same through the connection's prepared statement of this text (run_prepared_sql_rows).
asio::awaitable<Result<JsonRows>> query_prepared_json_rows(SqlConnection& connection,
                                                           std::string statement, SqlParams params);

// The sum of the row counts the server reports for the statement; the caller holds the lock.
asio::awaitable<Result<std::int64_t>> query_row_count(SqlConnection& connection,
                                                      std::string statement, SqlParams params);

// A statement without parameters whose reply is read and dropped, such as "BEGIN TRANSACTION";
// the caller holds the lock.
asio::awaitable<Status> run_sql_statement(SqlConnection& connection, std::string statement);

// The connection in the state, or "Database not connected"; the caller holds the lock.
Result<SqlConnection*> held_connection(DbClient& client);

// True when the ping finished without error within `limit`. A ping that runs out of time is
// cancelled and its reply drained (for at most `drain_limit`), so that no late answer reaches
// the next statement; until drained, the connection refuses statements.
asio::awaitable<bool> ping_db(SqlConnection* connection, std::chrono::steady_clock::duration limit,
                              std::chrono::steady_clock::duration drain_limit);

}  // namespace bryl
