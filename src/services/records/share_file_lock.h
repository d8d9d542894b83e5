// A lock between stations that rewrite one day file in the shared records folder: the file
// "<day file>.lock" beside it, created only when absent and removed afterwards. A lock left by a
// station that died is broken once it is older than a bound; the wait itself is bounded too.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "lib/result.h"

namespace bryl {

struct ShareLockTiming {
  std::chrono::milliseconds poll{200};
  // A rewrite of one day file takes seconds at most; a lock this old was left behind.
  std::chrono::milliseconds stale_after{std::chrono::seconds(60)};
  // Longer than `stale_after`, so a left-behind lock is always broken before giving up.
  std::chrono::milliseconds give_up_after{std::chrono::seconds(90)};
};

std::filesystem::path share_lock_path(const std::filesystem::path& day_file);

class ShareFileLock {
 public:
  ShareFileLock() = default;
  ShareFileLock(std::filesystem::path lock_path, std::string content);
  ~ShareFileLock();
  ShareFileLock(ShareFileLock&& other) noexcept;
  ShareFileLock& operator=(ShareFileLock&& other) noexcept;
  ShareFileLock(const ShareFileLock&) = delete;
  ShareFileLock& operator=(const ShareFileLock&) = delete;

 private:
  void release();
  std::filesystem::path lock_path_;
  std::string content_;  // what this holder wrote, so it never removes another holder's lock
};

// Waits until this process holds the lock of `day_file`, polling while another station holds it.
Result<ShareFileLock> lock_shared_file(const std::filesystem::path& day_file,
                                       const ShareLockTiming& timing = {});

}  // namespace bryl
