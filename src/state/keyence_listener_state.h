// KeyenceListenerState: the code-reader listener task, its stop flag and the shared connected
// flag.
#pragma once

#include <atomic>
#include <memory>
#include <optional>

#include "runtime/async_event.h"
#include "runtime/async_mutex.h"

namespace bryl {

struct RunningListener {
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
  // Set by the listener task when it ends.
  std::shared_ptr<AsyncEvent> finished = std::make_shared<AsyncEvent>();
};

struct KeyenceListenerSlot {
  AsyncMutex mutex;
  // Read and replaced only while `mutex` is held.
  std::optional<RunningListener> running;
};

struct KeyenceListenerState {
  std::shared_ptr<std::atomic<bool>> connected = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<KeyenceListenerSlot> listener = std::make_shared<KeyenceListenerSlot>();
};

}  // namespace bryl
