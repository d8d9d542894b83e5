#include "services/scanner/keyence_status.h"

#include <asio/connect.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "lib/event_names.h"
#include "lib/text.h"
#include "services/scanner/keyence_endpoints.h"
#include "services/settings/program_log.h"

namespace bryl {

namespace {

using namespace asio::experimental::awaitable_operators;

// Resolution and the connect attempts of every resolved address share one bound.
asio::awaitable<bool> reachable(const std::string& host, std::uint16_t port,
                                std::chrono::steady_clock::duration limit) {
  auto ex = co_await asio::this_coro::executor;
  auto attempt = [&]() -> asio::awaitable<bool> {
    asio::ip::tcp::resolver resolver(ex);
    std::error_code ec;
    auto endpoints = co_await resolver.async_resolve(host, std::to_string(port),
                                                     asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return false;
    asio::ip::tcp::socket socket(ex);
    co_await asio::async_connect(socket, endpoints, asio::redirect_error(asio::use_awaitable, ec));
    co_return !ec;
  };
  asio::steady_timer timer(ex, limit);
  auto outcome = co_await (attempt() || timer.async_wait(asio::use_awaitable));
  co_return outcome.index() == 0 && std::get<0>(outcome);
}

}  // namespace

asio::awaitable<Result<bool>> refresh_keyence_status(KeyenceListenerState& state,
                                                     const Emitter& emit,
                                                     KeyenceStatusTiming timing) {
  const bool before = state.connected->load();
  {
    auto guard = co_await state.listener->mutex.lock();
    // A running listener keeps the flag itself.
    if (state.listener->running) co_return state.connected->load();
  }
  if (!keyence_is_configured()) {
    if (state.connected->exchange(false)) emit(events::kKeyenceStatusChanged, false);
    if (before) write_log("Keyence status -> offline (not configured)");
    co_return false;
  }
  auto endpoint = keyence_endpoint_for_this_pc();
  if (!endpoint.ok()) co_return std::move(endpoint).error();
  if (!endpoint->has_value()) co_return false;
  const KeyenceEndpoint stored = **endpoint;
  const std::string host = trim_unicode(stored.ip);
  bool online = false;
  if (!host.empty() && stored.port != 0) {
    online = co_await reachable(host, stored.port, timing.connect_limit);
  }
  if (state.connected->exchange(online) != online) emit(events::kKeyenceStatusChanged, online);
  if (online != before) {
    write_log(std::string("Keyence status -> ") + (online ? "online" : "offline") + " (" +
              stored.ip + ":" + std::to_string(stored.port) + ")");
  }
  co_return online;
}

asio::awaitable<void> keyence_status_task(KeyenceListenerState& state, Emitter emit,
                                          KeyenceStatusTiming timing) {
  auto ex = co_await asio::this_coro::executor;
  for (;;) {
    (void)co_await refresh_keyence_status(state, emit, timing);
    asio::steady_timer pause(ex, timing.period);
    co_await pause.async_wait(asio::use_awaitable);
  }
}

}  // namespace bryl
