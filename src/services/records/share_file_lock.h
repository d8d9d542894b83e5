// A lock between stations that rewrite one file in the shared records folder: an operating-system
// lock on the file "<day file>.lock" beside it, which the file server drops when its holder ends.
// So no lock is ever judged by its age, and none can be taken from a holder that still runs; the
// lock file itself stays in place. The wait for it is bounded.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "lib/result.h"
#include "platform/file_lock.h"

namespace bryl {

struct ShareLockTiming {
  std::chrono::milliseconds poll{200};
  // A rewrite of one day file takes seconds at most; a station held up longer gives up the save.
  std::chrono::milliseconds give_up_after{std::chrono::seconds(90)};
  // Called after each file call of the lock, so that a test can slow the share or pause a station.
  std::function<void()> after_file_call{};
};

std::filesystem::path share_lock_path(const std::filesystem::path& day_file);

class ShareFileLock {
 public:
  ShareFileLock() = default;
  explicit ShareFileLock(platform::LockedFile file) : file_(std::move(file)) {}

 private:
  platform::LockedFile file_;
};

// Waits until this process holds the lock of `day_file`, polling while another station holds it.
Result<ShareFileLock> lock_shared_file(const std::filesystem::path& day_file,
                                       const ShareLockTiming& timing = {});

}  // namespace bryl
