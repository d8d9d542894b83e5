#include "services/scanner/keyence_listener.h"

#include "lib/event_names.h"
#include "services/settings/program_log.h"

namespace bryl {

asio::awaitable<Status> stop_keyence_listener(KeyenceListenerState& state, const Emitter& emit) {
  if (state.connected->exchange(false)) emit(events::kKeyenceStatusChanged, false);
  auto slot = state.listener;
  auto guard = co_await slot->mutex.lock();
  if (slot->running) {
    write_log("Keyence listener: stopped");
    RunningListener listener = std::move(*slot->running);
    slot->running.reset();
    listener.stop->store(true);
    co_await listener.finished->wait_for(kListenerStopWait);
  }
  co_return ok_status();
}

}  // namespace bryl
