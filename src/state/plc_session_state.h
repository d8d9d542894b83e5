// PlcSessionState: the PLC online flag, the trigger monitor's generation counter and the open
// trigger connection behind one lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace bryl {

// An open serial session to the PLC; closing it releases the port.
class PlcTriggerConnection {
 public:
  virtual ~PlcTriggerConnection() = default;
};

struct PlcTriggerSlot {
  std::mutex mutex;
  // Read and replaced only while `mutex` is held.
  std::unique_ptr<PlcTriggerConnection> connection;
};

struct PlcSessionState {
  std::shared_ptr<std::atomic<bool>> online = std::make_shared<std::atomic<bool>>(false);
  // A running trigger monitor ends once this differs from the value it started with.
  std::shared_ptr<std::atomic<std::uint64_t>> generation =
      std::make_shared<std::atomic<std::uint64_t>>(0);
  std::shared_ptr<PlcTriggerSlot> trigger = std::make_shared<PlcTriggerSlot>();
};

}  // namespace bryl
