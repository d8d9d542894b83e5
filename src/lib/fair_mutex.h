// A lock handed over in the order it was asked for. A plain mutex lets a thread that unlocks
// and locks again in a loop (the trigger monitor between its polls) win over a waiter for as
// long as the machine is busy; with this lock a waiter gets its turn after the current holder.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace bryl {

class FairMutex {
 public:
  void lock() {
    std::unique_lock guard(mutex_);
    const std::uint64_t ticket = next_ticket_++;
    turn_.wait(guard, [&] { return serving_ == ticket; });
  }

  void unlock() {
    {
      std::lock_guard guard(mutex_);
      ++serving_;
    }
    turn_.notify_all();
  }

  bool try_lock() {
    std::lock_guard guard(mutex_);
    if (serving_ != next_ticket_) return false;
    ++next_ticket_;
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable turn_;
  std::uint64_t next_ticket_ = 0;
  std::uint64_t serving_ = 0;
};

}  // namespace bryl
