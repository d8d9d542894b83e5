// KeyenceListenerState: the code-reader listener task, its stop flag and the shared connected
// flag.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "runtime/async_event.h"
#include "runtime/async_mutex.h"

namespace bryl {

// Which listener may still write the connected flag. A listener that did not end within its stop
// bound keeps running until it next looks at its stop flag; the number moves on when it is let
// go, so it can no longer clear the flag (or announce anything) for its successor.
struct ListenerGeneration {
  std::mutex mutex;
  std::uint64_t current = 0;
};

struct RunningListener {
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
  // Set by the listener task when it ends.
  std::shared_ptr<AsyncEvent> finished = std::make_shared<AsyncEvent>();
  std::uint64_t generation = 0;
};

struct KeyenceListenerSlot {
  AsyncMutex mutex;
  // Read and replaced only while `mutex` is held.
  std::optional<RunningListener> running;
};

struct KeyenceListenerState {
  std::shared_ptr<std::atomic<bool>> connected = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<KeyenceListenerSlot> listener = std::make_shared<KeyenceListenerSlot>();
  std::shared_ptr<ListenerGeneration> generation = std::make_shared<ListenerGeneration>();
};

inline KeyenceListenerState create_keyence_listener_state() {
  return KeyenceListenerState{};
}

}  // namespace bryl
