// The resynchronisation of rows written while the database was unreachable.
#pragma once

#include <asio/awaitable.hpp>

#include "shell/app.h"

namespace bryl {

// Pushes the rows written offline; for now it finds nothing to push.
asio::awaitable<void> offline_sync_task(shell::App app);

// Starts offline_sync_task as a task of its own and does not wait for it.
void start_resync(const shell::App& app);

}  // namespace bryl
