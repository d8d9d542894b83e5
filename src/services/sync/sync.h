// The resynchronisation of rows written while the database was unreachable: operation rows,
// then barcode rows, then publishing this PC's local record files to the shared folder.
#pragma once

#include <asio/awaitable.hpp>

#include <asio/thread_pool.hpp>

#include "runtime/runtime.h"
#include "state/db_state.h"

namespace bryl {

// Runs the three phases unless a run is under way, in which case that run goes once more.
// Failures go to the program log.
asio::awaitable<void> offline_sync_task(DbState db, asio::thread_pool& pool);

// Starts offline_sync_task as a task of `runtime` and does not wait for it.
void start_resync(DbState db, Runtime& runtime);

}  // namespace bryl
