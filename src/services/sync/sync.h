// The resynchronisation of rows written while the database was unreachable: operation rows,
// then barcode rows, then publishing this PC's local record files to the shared folder.
#pragma once

#include <asio/awaitable.hpp>

#include "shell/app.h"

namespace bryl {

// Runs the three phases unless a run is under way, in which case that run goes once more.
// Failures go to the program log.
asio::awaitable<void> offline_sync_task(shell::App app);

// Starts offline_sync_task as a task of its own and does not wait for it.
void start_resync(const shell::App& app);

}  // namespace bryl
