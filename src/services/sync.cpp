/*
 * Starts offline_sync_task on the app's runtime without waiting for it.
 */
#include "services/sync.h"

namespace bryl {

asio::awaitable<void> offline_sync_task(shell::App) {
  co_return;
}

void start_resync(const shell::App& app) {
  app.runtime().spawn(offline_sync_task(app));
}

}  // namespace bryl
