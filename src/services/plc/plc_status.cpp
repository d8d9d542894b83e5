#include "services/plc/plc_status.h"

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "runtime/blocking.h"
#include "services/plc/plc_session.h"

namespace bryl {

asio::awaitable<void> plc_status_task(asio::thread_pool& pool, PlcSessionState& state, Emitter emit,
                                      std::chrono::steady_clock::duration period) {
  auto ex = co_await asio::this_coro::executor;
  for (;;) {
    // Reads settings and opens a device: blocking work for the pool.
    (void)co_await run_blocking(pool,
                                [&] { return refresh_plc_status_without_probe(state, emit); });
    asio::steady_timer pause(ex, period);
    co_await pause.async_wait(asio::use_awaitable);
  }
}

}  // namespace bryl
