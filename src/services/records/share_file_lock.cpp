#include "services/records/share_file_lock.h"

#include <thread>

#include "platform/files.h"
#include "platform/os_error_text.h"
#include "platform/process.h"
#include "services/settings/program_log.h"
#include "services/settings/settings_folders.h"

namespace bryl {

namespace fs = std::filesystem;

namespace {

// Who holds the lock, as its holder wrote it into the lock file.
std::string holder_text(const fs::path& lock) {
  std::string text;
  bool opened = false;
  if (platform::read_whole_file(lock, text, opened) != 0) text.clear();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text.empty() ? std::string("unknown") : text;
}

}  // namespace

fs::path share_lock_path(const fs::path& day_file) {
  return day_file.string() + ".lock";
}

Result<ShareFileLock> lock_shared_file(const fs::path& day_file, const ShareLockTiming& timing) {
  const fs::path lock = share_lock_path(day_file);
  const auto step = [&] {
    if (timing.after_file_call) timing.after_file_call();
  };
  const auto give_up_at = std::chrono::steady_clock::now() + timing.give_up_after;
  const auto still_locked = [&] {
    return AppError::message("Shared record file " + day_file.string() + " is still locked by " +
                             holder_text(lock));
  };
  while (true) {
    // A lock file that an older version of this program left, or one whose holder died, carries
    // no operating-system lock: it is simply taken.
    platform::LockedFile file;
    const int open_failed = platform::open_lock_file(lock, file);
    step();
    if (open_failed != 0) {
      return AppError::message("Cannot create lock file " + lock.string() + ": " +
                               os_error_text(open_failed));
    }
    for (bool taken = false; !taken;) {
      const int lock_failed = file.try_lock(taken);
      step();
      if (lock_failed != 0) {
        return AppError::message("Cannot lock " + lock.string() + ": " +
                                 os_error_text(lock_failed));
      }
      if (taken) break;
      if (std::chrono::steady_clock::now() >= give_up_at) return still_locked();
      std::this_thread::sleep_for(timing.poll);
    }
    // Removed or replaced while this station waited on it, the file's lock keeps no one out.
    const bool current = file.is_named_by(lock);
    step();
    if (current) {
      // Only for the text of a waiter that gives up; the lock holds without it.
      (void)file.replace_content(this_pc_name() + " " +
                                 std::to_string(platform::current_process_id()) + " " +
                                 local_timestamp() + "\n");
      step();
      return ShareFileLock(std::move(file));
    }
    if (std::chrono::steady_clock::now() >= give_up_at) return still_locked();
  }
}

}  // namespace bryl
