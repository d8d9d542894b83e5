// Whether the code reader is reachable while no listener holds a connection to it: a TCP connect
// to this PC's endpoint, closed at once.
#pragma once

#include <asio/awaitable.hpp>
#include <chrono>

#include "lib/emitter.h"
#include "lib/result.h"
#include "state/keyence_listener_state.h"

namespace bryl {

struct KeyenceStatusTiming {
  std::chrono::steady_clock::duration connect_limit = std::chrono::seconds(3);
  std::chrono::steady_clock::duration period = std::chrono::seconds(10);
};

// The status as the connected flag now holds it; changes are emitted and logged.
asio::awaitable<Result<bool>> refresh_keyence_status(KeyenceListenerState& state,
                                                     const Emitter& emit,
                                                     KeyenceStatusTiming timing = {});

// Refreshes at once, then again one period after each refresh ends; never ends.
asio::awaitable<void> keyence_status_task(KeyenceListenerState& state, Emitter emit,
                                          KeyenceStatusTiming timing = {});

}  // namespace bryl
