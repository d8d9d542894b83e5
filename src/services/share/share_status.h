// Whether this PC's records reach the folder outside this PC that is in play (the shared folder,
// or the program folder when it lies on a network share), checked on demand and by a background
// task that tells the page only when the answer changes.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/thread_pool.hpp>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "lib/emitter.h"
#include "lib/event_names.h"
#include "lib/json_record.h"

namespace bryl {

inline constexpr const char* kShareStatusEvent = events::kShareStatusChanged;

struct ShareStatus {
  bool configured = false;
  bool online = false;
  std::string path;
  std::string message;
  bool operator==(const ShareStatus&) const = default;
};

template <>
struct RecordTraits<ShareStatus> {
  using T = ShareStatus;
  static constexpr const char* name = "ShareStatus";
  static constexpr auto fields = std::make_tuple(
      required_field("configured", &T::configured), required_field("online", &T::online),
      required_field("path", &T::path), required_field("message", &T::message));
};

// Never fails: a probe that fails reports `online` false.
ShareStatus shared_folder_status();

struct ShareStatusTaskOptions {
  std::chrono::steady_clock::duration period = std::chrono::seconds(10);
  std::chrono::steady_clock::duration bound = std::chrono::seconds(8);
  // The check to run; `shared_folder_status` unless a test puts another in.
  std::function<ShareStatus()> check = shared_folder_status;
  // Set to end the loop (tests); the station's task runs for the life of the process.
  std::shared_ptr<std::atomic<bool>> stop;
};

// Checks at once, then `period` after each check ends. Each check runs on `pool` and is awaited
// at most `bound`; a check that takes longer is left to finish on its own, and no new check is
// started while it still runs. Emits the status when `configured`, `online` or `path` changed.
asio::awaitable<void> share_status_task(asio::thread_pool& pool, Emitter emit,
                                        ShareStatusTaskOptions options = {});

}  // namespace bryl
