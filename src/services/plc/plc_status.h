// The PLC status task: refreshes the online flag without talking to the PLC, at once and then
// one period after each refresh.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/thread_pool.hpp>
#include <chrono>

#include "lib/emitter.h"
#include "state/plc_session_state.h"

namespace bryl {

asio::awaitable<void> plc_status_task(
    asio::thread_pool& pool, PlcSessionState& state, Emitter emit,
    std::chrono::steady_clock::duration period = std::chrono::seconds(10));

}  // namespace bryl
