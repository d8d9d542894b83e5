/*
 * Decides whether the code reader is reachable while no listener holds the connection, and keeps
 * the shared connected flag in step. refresh_keyence_status checks the listener's running flag
 * under its mutex both before and after the probe, so a probe result is stored only while no
 * listener runs. The probe is a bounded TCP connect whose socket is dropped at once. Each change
 * of the flag is emitted as a status event and logged. keyence_status_task repeats the refresh
 * forever, pausing after each.
 */
#include "services/scanner/keyence_status.h"

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "lib/event_names.h"
#include "lib/text.h"
#include "services/scanner/keyence_endpoints.h"
#include "services/scanner/keyence_listener.h"
#include "services/scanner/reader_connect.h"
#include "services/settings/program_log.h"

namespace bryl {

asio::awaitable<Result<bool>> refresh_keyence_status(KeyenceListenerState& state,
                                                     const Emitter& emit,
                                                     KeyenceStatusTiming timing) {
  // Taken on entry so the log line at the end is written only when the final value differs from
  // this one.
  const bool before = state.connected->load();
  {
    auto guard = co_await state.listener->mutex.lock();
    // A running listener keeps the flag itself.
    if (state.listener->running) co_return state.connected->load();
  }
  // Without a configured reader the flag is forced off; exchange returns the old value, so the
  // event fires only if it was on.
  if (!keyence_is_configured()) {
    if (state.connected->exchange(false)) emit(events::kKeyenceStatusChanged, false);
    if (before) write_log("Keyence status -> offline (not configured)");
    co_return false;
  }
  auto endpoint = keyence_endpoint_for_this_pc();
  // Failing to read the endpoint returns the error and leaves the flag as it was.
  if (!endpoint.ok()) co_return std::move(endpoint).error();
  const KeyenceEndpoint stored = *endpoint;
  const std::string host = trim_unicode(stored.ip);
  bool online = false;
  // A blank IP or port 0 counts as offline without any connect attempt.
  if (!host.empty() && stored.port != 0) {
    auto attempt = co_await connect_reader(host, stored.port, timing.connect_limit);
    // The socket inside attempt is destroyed at the end of this block, which closes the probe's
    // connection at once.
    online = std::holds_alternative<asio::ip::tcp::socket>(attempt);
  }
  {
    // A listener started during the probe keeps its own value of the flag.
    auto guard = co_await state.listener->mutex.lock();
    if (state.listener->running) co_return state.connected->load();
    // exchange answers the previous value, so the event goes out only on a real change.
    if (state.connected->exchange(online) != online) {
      emit(events::kKeyenceStatusChanged, online);
    }
  }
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
    // The pause starts only after the refresh ends, so a slow probe pushes the next one back: with
    // the defaults, up to about 3 s of connect plus 10 s of pause between starts.
    asio::steady_timer pause(ex, timing.period);
    co_await pause.async_wait(asio::use_awaitable);
  }
}

}  // namespace bryl
