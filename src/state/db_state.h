// DbState: the one SQL Server connection of the process, behind an awaitable mutex that every
// user of the connection holds for its whole run.
#pragma once

#include <memory>

#include "runtime/async_mutex.h"
#include "services/db/sql_connection.h"
#include "state/resync_gate.h"

namespace bryl {

struct DbClient {
  AsyncMutex mutex;
  // Read and replaced only while `mutex` is held.
  std::unique_ptr<SqlConnection> connection;
  // The status the page was last told, by whichever path told it; so that the watchdog reports
  // a loss that follows a manual connect. Also under `mutex`.
  bool reported_online = false;
  // Closes the connections this client drops; joined when the client goes.
  std::shared_ptr<SqlLinkCloser> closer = std::make_shared<SqlLinkCloser>();
};

struct DbState {
  std::shared_ptr<DbClient> client = std::make_shared<DbClient>();
  // Keeps runs of the resynchronisation from overlapping.
  std::shared_ptr<ResyncGate> resync = std::make_shared<ResyncGate>();
};

}  // namespace bryl
