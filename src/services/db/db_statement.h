// One statement on the held connection while this caller holds the lock of DbState, for the
// commands that run a single statement: "Database not connected" when no connection is held.
#pragma once

#include <asio/awaitable.hpp>
#include <string>

#include "lib/result.h"
#include "services/db/sql_rows.h"
#include "services/db/sql_values.h"
#include "state/db_state.h"

namespace bryl {

// Every row of the statement's result sets; the lock is held until the last row is read.
asio::awaitable<Result<JsonRows>> query_locked(DbClient& client, std::string statement,
                                               SqlParams params);

// A statement whose row count nobody reads.
asio::awaitable<Status> execute_locked(DbClient& client, std::string statement, SqlParams params);

}  // namespace bryl
