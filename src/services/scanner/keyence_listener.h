// The code-reader listener: one background task that holds a TCP connection to the reader, turns
// every received line into `qr-scanned`, keeps the shared connected flag and reconnects after
// every loss until it is told to stop.
#pragma once

#include <asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <string>

#include "lib/emitter.h"
#include "lib/result.h"
#include "state/keyence_listener_state.h"

namespace bryl {

inline constexpr std::chrono::seconds kListenerStopWait{2};

struct ListenerTiming {
  std::chrono::steady_clock::duration connect_limit = std::chrono::seconds(5);
  // Each read waits this long, so a stop is noticed within about that time while the reader idles.
  std::chrono::steady_clock::duration read_wait = std::chrono::seconds(2);
  std::chrono::steady_clock::duration retry_pause = std::chrono::seconds(2);
  std::chrono::steady_clock::duration stop_wait = kListenerStopWait;
};

// Replaces any recorded listener with one for `ip`:`port`. Succeeds once the task is started,
// not when the reader answers; a blank host or port 0 is refused before anything changes.
asio::awaitable<Status> start_keyence_listener(KeyenceListenerState& state, const Emitter& emit,
                                               std::string ip, std::uint16_t port,
                                               ListenerTiming timing = {});

// Clears the connected flag (announcing the change), then stops a recorded listener and waits a
// bounded time for its task to end.
asio::awaitable<Status> stop_keyence_listener(KeyenceListenerState& state, const Emitter& emit,
                                              ListenerTiming timing = {});

}  // namespace bryl
