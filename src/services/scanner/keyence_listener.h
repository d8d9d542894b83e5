// Stopping the code-reader listener, as the exit and the scanner commands need it.
#pragma once

#include <asio/awaitable.hpp>
#include <chrono>

#include "lib/emitter.h"
#include "lib/result.h"
#include "state/keyence_listener_state.h"

namespace bryl {

inline constexpr std::chrono::seconds kListenerStopWait{2};

// Clears the connected flag (announcing the change), then stops a running listener and waits a
// bounded time for its task to end.
asio::awaitable<Status> stop_keyence_listener(KeyenceListenerState& state, const Emitter& emit);

}  // namespace bryl
