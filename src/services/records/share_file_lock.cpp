#include "services/records/share_file_lock.h"

#include <cerrno>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/files.h"
#include "platform/os_error_text.h"
#include "platform/process.h"
#include "services/settings/program_log.h"
#include "services/settings/settings_folders.h"

namespace bryl {

namespace fs = std::filesystem;

namespace {

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

std::string holder_text(const std::string& content) {
  std::string text = content;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text.empty() ? std::string("unknown") : text;
}

// The lock's age by its modification time; none when it has gone meanwhile.
std::optional<fs::file_time_type::duration> lock_age(const fs::path& lock) {
  std::error_code ec;
  const auto written = fs::last_write_time(lock, ec);
  if (ec) return std::nullopt;
  return fs::file_time_type::clock::now() - written;
}

// Moves the stale lock aside first: of several stations breaking it at once only one rename
// succeeds, and a lock taken meanwhile is put back instead of being deleted. True when the stale
// lock is gone.
bool break_stale_lock(const fs::path& lock, std::chrono::milliseconds stale_after) {
  const fs::path aside =
      lock.string() + ".stale-" + std::to_string(platform::current_process_id()) + "-" +
      std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  std::error_code ec;
  fs::rename(lock, aside, ec);
  if (ec) return false;
  const std::string holder = holder_text(read_text(aside));
  bool broken = true;
  if (auto age = lock_age(aside); age && *age <= stale_after) {
    fs::create_hard_link(aside, lock, ec);
    broken = false;
  }
  fs::remove(aside, ec);
  if (broken) write_log("Breaking stale lock " + lock.string() + " of " + holder);
  return broken;
}

}  // namespace

fs::path share_lock_path(const fs::path& day_file) {
  return day_file.string() + ".lock";
}

ShareFileLock::ShareFileLock(fs::path lock_path, std::string content)
    : lock_path_(std::move(lock_path)), content_(std::move(content)) {}

ShareFileLock::~ShareFileLock() {
  release();
}

ShareFileLock::ShareFileLock(ShareFileLock&& other) noexcept
    : lock_path_(std::move(other.lock_path_)), content_(std::move(other.content_)) {
  other.lock_path_.clear();
}

ShareFileLock& ShareFileLock::operator=(ShareFileLock&& other) noexcept {
  if (this != &other) {
    release();
    lock_path_ = std::move(other.lock_path_);
    content_ = std::move(other.content_);
    other.lock_path_.clear();
  }
  return *this;
}

void ShareFileLock::release() {
  if (lock_path_.empty()) return;
  // A lock broken as stale meanwhile belongs to another station now.
  if (read_text(lock_path_) == content_) {
    std::error_code ec;
    fs::remove(lock_path_, ec);
  }
  lock_path_.clear();
}

Result<ShareFileLock> lock_shared_file(const fs::path& day_file, const ShareLockTiming& timing) {
  const fs::path lock = share_lock_path(day_file);
  const std::string content = this_pc_name() + " " +
                              std::to_string(platform::current_process_id()) + " " +
                              local_timestamp() + "\n";
  const auto give_up_at = std::chrono::steady_clock::now() + timing.give_up_after;
  while (true) {
    errno = 0;
    if (platform::create_new_file(lock, content)) return ShareFileLock(lock, content);
    const int err = errno;
    std::error_code ec;
    if (err != EEXIST && !fs::exists(lock, ec)) {
      return AppError::message("Cannot create lock file " + lock.string() + ": " +
                               os_error_text(err));
    }
    if (auto age = lock_age(lock);
        age && *age > timing.stale_after && break_stale_lock(lock, timing.stale_after)) {
      continue;
    }
    if (std::chrono::steady_clock::now() >= give_up_at) {
      return AppError::message("Shared record file " + day_file.string() + " is still locked by " +
                               holder_text(read_text(lock)));
    }
    std::this_thread::sleep_for(timing.poll);
  }
}

}  // namespace bryl
