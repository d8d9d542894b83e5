#include "services/files/atomic_file.h"

#include <chrono>
#include <map>

#include "platform/process.h"

namespace bryl {

namespace fs = std::filesystem;

namespace {

// Process-wide by nature: two commands of this process that name one file must meet here.
struct LockRegistry {
  std::mutex mutex;
  std::map<std::string, std::weak_ptr<std::mutex>> locks;
};

LockRegistry& registry() {
  static LockRegistry instance;
  return instance;
}

}  // namespace

std::optional<ReplaceFailure> try_replace_file(const fs::path& target,
                                               const std::function<Status(FileSink&)>& produce) {
  remove_stale_temp_files(target);
  return platform::replace_file_whole(target, produce);
}

Status replace_file(const fs::path& target, const std::function<Status(FileSink&)>& produce) {
  if (auto failed = try_replace_file(target, produce)) return std::move(failed->error);
  return ok_status();
}

Status replace_file_contents(const fs::path& target, std::string_view bytes) {
  return replace_file(target, [bytes](FileSink& sink) { return sink.write(bytes); });
}

namespace {

// No replace takes this long: a temporary file of another machine this old was left by a crash.
constexpr auto kOtherMachineTempAge = std::chrono::hours(1);

bool left_by_dead_writer(const platform::TempOwner& owner, const fs::directory_entry& entry) {
  if (owner.machine == platform::machine_tag()) {
    return owner.pid != platform::current_process_id() && !platform::process_is_running(owner.pid);
  }
  // Another station of a shared folder: its process ids mean nothing here, only the age does.
  std::error_code ec;
  const auto written = entry.last_write_time(ec);
  return !ec && fs::file_time_type::clock::now() - written > kOtherMachineTempAge;
}

// Removes `entry` when it is a temporary file of `target` left by a writer that no longer runs.
void remove_if_stale(const fs::path& target, const fs::directory_entry& entry) {
  auto owner = platform::replace_temp_owner(target, entry.path().filename().string());
  if (!owner || !left_by_dead_writer(*owner, entry)) return;
  std::error_code ec;
  fs::remove(entry.path(), ec);
}

// The name a temporary file was made for: ".<name>.tmp-<numbers>" gives <name>.
std::optional<fs::path> temp_target(const fs::path& folder, const std::string& file_name) {
  if (file_name.size() < 2 || file_name[0] != '.') return std::nullopt;
  const auto at = file_name.rfind(".tmp-");
  if (at == std::string::npos || at < 2) return std::nullopt;
  fs::path target = folder / file_name.substr(1, at - 1);
  if (!platform::replace_temp_owner(target, file_name)) return std::nullopt;
  return target;
}

}  // namespace

void remove_stale_temp_files(const fs::path& target) {
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    remove_if_stale(target, *it);
  }
}

void remove_stale_temp_files_in(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (auto target = temp_target(folder, it->path().filename().string())) {
      remove_if_stale(*target, *it);
    }
  }
}

PathLock::PathLock(std::shared_ptr<std::mutex> mutex) : mutex_(std::move(mutex)), lock_(*mutex_) {}

PathLock::~PathLock() {
  // The lock must be released before the mutex it refers to can go.
  if (lock_.owns_lock()) lock_.unlock();
}

std::string file_lock_key(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) absolute = path;
  fs::path canonical = fs::weakly_canonical(absolute, ec);
  return (ec ? absolute.lexically_normal() : canonical).string();
}

PathLock lock_file_path(const fs::path& path) {
  const std::string key = file_lock_key(path);
  std::shared_ptr<std::mutex> mutex;
  {
    auto& reg = registry();
    std::lock_guard guard(reg.mutex);
    auto& slot = reg.locks[key];
    mutex = slot.lock();
    if (!mutex) {
      mutex = std::make_shared<std::mutex>();
      slot = mutex;
    }
    // Forget files nobody holds any more, so the registry does not grow with every day.
    if (reg.locks.size() > 64) {
      for (auto it = reg.locks.begin(); it != reg.locks.end();) {
        it = it->second.expired() ? reg.locks.erase(it) : std::next(it);
      }
    }
  }
  return PathLock(std::move(mutex));
}

}  // namespace bryl

namespace bryl {

Status write_settings_file(const std::filesystem::path& path, std::string_view text) {
  auto lock = lock_file_path(path);
  return replace_file_contents(path, text);
}

}  // namespace bryl
