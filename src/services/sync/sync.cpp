#include "services/sync/sync.h"

#include <functional>

#include "runtime/blocking.h"
#include "services/settings/program_log.h"
#include "services/share/record_publish.h"
#include "services/sync/sync_barcodes.h"
#include "services/sync/sync_operations.h"

namespace bryl {

namespace {

asio::awaitable<void> resync_once(DbState db, asio::thread_pool& pool) {
  auto operations = co_await save_data_after_db_down(db);
  if (!operations.ok()) {
    write_log("Save data error (save_data_after_db_down): " + operations.error().display());
  }
  auto barcodes = co_await save_data_barcode_after_db_down(db);
  if (!barcodes.ok()) {
    write_log("Save data error (save_data_barcode_after_db_down): " + barcodes.error().display());
  }
  // Publishing may wait on another station's lock of a shared day file: off the runtime's
  // threads. Built apart from the co_await (GCC 12 destroys such temporaries twice).
  std::function<Status()> publish = [] { return publish_local_records(); };
  auto publishing = run_blocking(pool, std::move(publish));
  auto published = co_await std::move(publishing);
  if (!published.ok()) write_log("Records share publish failed: " + published.error().display());
}

// The runs of one granted request: again for as long as requests came in meanwhile.
asio::awaitable<void> resync_runs(DbState db, asio::thread_pool& pool) {
  try {
    do {
      co_await resync_once(db, pool);
    } while (db.resync->run_again());
  } catch (...) {
    // Without this a failed run would keep every later request waiting for it.
    db.resync->abandon();
    throw;
  }
}

}  // namespace

asio::awaitable<void> offline_sync_task(DbState db, asio::thread_pool& pool) {
  if (!db.resync->request()) co_return;
  co_await resync_runs(std::move(db), pool);
}

void start_resync(DbState db, Runtime& runtime) {
  // Asked here rather than in the task, so that a request counts from the moment it is made.
  if (!db.resync->request()) return;
  runtime.spawn(resync_runs(std::move(db), runtime.blocking_pool()));
}

}  // namespace bryl
