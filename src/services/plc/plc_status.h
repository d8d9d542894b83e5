// The PLC status: whether the PLC counts as online, kept in the state's online flag and
// announced as plc-status-changed on every change; and the task that refreshes it for the life
// of the program.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/thread_pool.hpp>
#include <chrono>

#include "lib/emitter.h"
#include "lib/result.h"
#include "state/plc_session_state.h"

namespace bryl {

// Only with `probe` is the PLC itself asked; without it the port opening is enough. A port the
// program holds for a command is never opened here: the status stays as it is.
Result<bool> refresh_plc_status(PlcSessionState& state, const Emitter& emit, bool probe);

// One refresh without probe at once, then one `period` after each refresh ended.
asio::awaitable<void> plc_status_task(
    asio::thread_pool& pool, PlcSessionState& state, Emitter emit,
    std::chrono::steady_clock::duration period = std::chrono::seconds(10));

}  // namespace bryl
