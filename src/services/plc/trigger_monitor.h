// The "plc-trigger-monitor" thread: polls the trigger input through the trigger session, 5 ms
// apart, and emits plc-trigger once per change from a known OFF to ON. It reopens a lost session
// by itself, at most once a second, and ends once the generation counter has moved on.
#pragma once

#include <cstdint>

#include "lib/emitter.h"
#include "lib/result.h"
#include "state/plc_session_state.h"

namespace bryl {

// A missing or unopenable session is no failure: the thread keeps trying. Only a thread that
// cannot be started is.
Status start_trigger_monitor(const PlcSessionState& state, const Emitter& emit);

// Waits until every monitor thread the state started has ended; the caller has moved the
// counter on. A monitor in a read ends after that read and its pause.
void join_trigger_monitors(const PlcSessionState& state);

// The body of the thread; returns once the counter no longer holds `own_generation`.
void trigger_monitor_loop(PlcSessionState state, Emitter emit, std::uint64_t own_generation);

}  // namespace bryl
