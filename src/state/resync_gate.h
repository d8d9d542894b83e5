// One resynchronisation at a time: a start request that comes while a run is under way asks for
// one more run after it, however many such requests come.
#pragma once

#include <mutex>

namespace bryl {

class ResyncGate {
 public:
  // True when the caller is to run now; false when a run is under way, which then runs again.
  bool request() {
    std::lock_guard lock(mutex_);
    if (running_) {
      again_ = true;
      return false;
    }
    running_ = true;
    extra_runs_ = 0;
    return true;
  }

  // At the end of a run: true when the caller is to run once more, else the gate is open again.
  bool run_again() {
    std::lock_guard lock(mutex_);
    if (again_) {
      again_ = false;
      return true;
    }
    running_ = false;
    return false;
  }

  // Rows to push turned up while a run was under way: it runs once more. Outside a run it does
  // nothing, since the next start request finds them anyway. Bounded, so that a row that never
  // gets marked cannot keep the database busy for good.
  void again_if_running() {
    std::lock_guard lock(mutex_);
    if (running_ && extra_runs_ < kMaxExtraRuns) {
      ++extra_runs_;
      again_ = true;
    }
  }

  // A run that ended by an exception leaves the gate open for the next request.
  void abandon() {
    std::lock_guard lock(mutex_);
    running_ = false;
    again_ = false;
  }

  bool busy() const {
    std::lock_guard lock(mutex_);
    return running_;
  }

 private:
  mutable std::mutex mutex_;
  static constexpr int kMaxExtraRuns = 3;
  bool running_ = false;
  bool again_ = false;
  int extra_runs_ = 0;
};

}  // namespace bryl
