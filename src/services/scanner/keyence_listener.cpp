/*
 * Runs the code-reader connection as a detached coroutine that shared state controls. Start and
 * stop both lock the listener slot and stop any running task: they set its stop flag, wait up to
 * stop_wait for it to finish and bump the generation counter. A task checks its own generation
 * against the current one before emitting scans or changing the connected flag. That way a task
 * that outlives its stop cannot speak for its successor. The session task reconnects after each
 * failure, following a pause.
 */
#include "services/scanner/keyence_listener.h"

#include <array>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <optional>

#include "lib/event_names.h"
#include "lib/text.h"
#include "services/scanner/reader_connect.h"
#include "services/scanner/scan_lines.h"
#include "services/settings/program_log.h"

namespace bryl {

namespace {

// What one listener task holds: shared references, never the state itself.
struct ListenerSession {
  Emitter emit;
  std::string host;
  std::uint16_t port = 0;
  std::string address;
  // This task's own stop flag, shared with the RunningListener record that start keeps.
  std::shared_ptr<std::atomic<bool>> stop;
  std::shared_ptr<std::atomic<bool>> connected;
  std::shared_ptr<ListenerGeneration> generation;
  // This task's generation number; current() is true while it equals the shared counter.
  std::uint64_t mine = 0;
  // Set when the task returns, so a stop can wait for it.
  std::shared_ptr<AsyncEvent> finished;
  ListenerTiming timing;

  bool current() const {
    std::lock_guard lock(generation->mutex);
    return generation->current == mine;
  }

  // A listener that was let go writes nothing more: the flag belongs to its successor.
  void set_connected(bool value) const {
    std::lock_guard lock(generation->mutex);
    if (generation->current != mine) return;
    // Emits only on a real change, so writing the same value again announces nothing.
    if (connected->exchange(value) != value) emit(events::kKeyenceStatusChanged, value);
  }
};

// The connection's end: none when the stop flag ended it, else the error text.
asio::awaitable<std::optional<std::string>> hold_connection(const ListenerSession& s) {
  auto attempt = co_await connect_reader(s.host, s.port, s.timing.connect_limit);
  if (auto* failure = std::get_if<ReaderConnectFailure>(&attempt)) {
    if (failure->timed_out) co_return "Keyence connect timeout: " + s.address;
    co_return "Keyence connect failed: " + failure->text;
  }
  auto& socket = std::get<asio::ip::tcp::socket>(attempt);
  s.set_connected(true);
  Utf8StreamDecoder decoder;
  ScanLineBuffer lines;
  std::array<char, 1024> buffer{};
  for (;;) {
    if (s.stop->load()) {
      std::error_code ignored;
      socket.close(ignored);
      co_return std::nullopt;
    }
    auto read = co_await read_reader_for(socket, asio::buffer(buffer), s.timing.read_wait);
    // A read timeout just loops back to the stop check.
    if (read.timed_out) continue;
    if (read.error == asio::error::eof) co_return "Keyence connection closed";
    if (read.error) co_return "Keyence read error: " + read.error.message();
    // A zero-byte read without an error is treated like end of stream.
    if (read.size == 0) co_return "Keyence connection closed";
    // The decoded text is added to the line buffer, which hands back the complete lines found so
    // far.
    auto cut = lines.append(decoder.decode(std::string_view(buffer.data(), read.size)));
    if (cut.started_dropping) {
      write_log("Keyence listener: a line from " + s.address + " grew past " +
                std::to_string(kPendingScanLimit) +
                " bytes without a line end; the rest of it is dropped");
    }
    // A superseded task keeps reading but emits no scans.
    if (cut.lines.empty() || !s.current()) continue;
    for (const auto& line : cut.lines) s.emit(events::kQrScanned, line);
  }
}

asio::awaitable<void> keyence_session_task(ListenerSession s) {
  auto ex = co_await asio::this_coro::executor;
  try {
    // A nullopt result means the stop flag ended the connection, so the loop ends without a pause.
    // An error text is logged and the connection is retried after retry_pause.
    while (!s.stop->load()) {
      auto error = co_await hold_connection(s);
      s.set_connected(false);
      if (!error) break;
      write_log("Keyence listener: session error on " + s.address + ": " + *error);
      asio::steady_timer pause(ex, s.timing.retry_pause);
      std::error_code ignored;
      // The pause's error is ignored; the loop rechecks the stop flag afterwards.
      co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    }
    s.set_connected(false);
  } catch (...) {
    // A listener never fails; whoever waits for it learns only that it ended.
  }
  // Reached on every path, including after an exception, so a stop that waits on it is released.
  s.finished->set();
}

// Start and stop call this before taking the slot lock, so the change is announced before any wait
// for the lock or the old task.
void clear_connected(KeyenceListenerState& state, const Emitter& emit) {
  if (state.connected->exchange(false)) emit(events::kKeyenceStatusChanged, false);
}

// The caller holds the slot's lock.
asio::awaitable<void> stop_listener_task(KeyenceListenerState& state, const Emitter& emit,
                                         std::chrono::steady_clock::duration stop_wait) {
  auto& slot = *state.listener;
  if (!slot.running) co_return;
  RunningListener listener = std::move(*slot.running);
  slot.running.reset();
  listener.stop->store(true);
  (void)co_await listener.finished->wait_for(stop_wait);
  // Let go whether or not it ended: from here on it can no longer write the flag.
  std::lock_guard lock(state.generation->mutex);
  // Bumped under the mutex that set_connected holds, so no later write from the old task can land.
  ++state.generation->current;
  // Cleared again in case the old task set the flag between the first clear and the bump.
  if (state.connected->exchange(false)) emit(events::kKeyenceStatusChanged, false);
}

}  // namespace

asio::awaitable<Status> start_keyence_listener(KeyenceListenerState& state, const Emitter& emit,
                                               std::string ip, std::uint16_t port,
                                               ListenerTiming timing) {
  const std::string host = trim_unicode(ip);
  if (host.empty()) co_return AppError::message("Keyence IP address is required");
  if (port == 0) co_return AppError::message("Keyence port must be greater than 0");
  clear_connected(state, emit);
  auto slot = state.listener;
  auto guard = co_await slot->mutex.lock();
  co_await stop_listener_task(state, emit, timing.stop_wait);
  RunningListener next;
  {
    std::lock_guard lock(state.generation->mutex);
    // The new task takes the next counter value, which makes every earlier task stale.
    next.generation = ++state.generation->current;
  }
  ListenerSession session{emit,
                          host,
                          port,
                          reader_address(host, port),
                          next.stop,
                          state.connected,
                          state.generation,
                          next.generation,
                          next.finished,
                          timing};
  write_log("Keyence listener: starting on " + session.address);
  // Spawned and recorded while the slot lock is still held, so no other start or stop sees the
  // slot in between.
  asio::co_spawn(co_await asio::this_coro::executor, keyence_session_task(std::move(session)),
                 asio::detached);
  slot->running = std::move(next);
  co_return ok_status();
}

asio::awaitable<Status> stop_keyence_listener(KeyenceListenerState& state, const Emitter& emit,
                                              ListenerTiming timing) {
  clear_connected(state, emit);
  auto slot = state.listener;
  auto guard = co_await slot->mutex.lock();
  if (slot->running) write_log("Keyence listener: stopped");
  co_await stop_listener_task(state, emit, timing.stop_wait);
  co_return ok_status();
}

}  // namespace bryl
