#include "services/files/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <random>

namespace bryl {

namespace fs = std::filesystem;

namespace {

class FdSink : public FileSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  Status write(std::string_view bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return AppError::io(os_error_text(errno));
      }
      done += static_cast<std::size_t>(n);
    }
    return ok_status();
  }

 private:
  int fd_;
};

std::string temp_suffix() {
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937 rng{std::random_device{}()};
  return ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + "-" +
         std::to_string(rng() % 1000000);
}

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

Status replace_file(const fs::path& target, const std::function<Status(FileSink&)>& produce) {
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const fs::path temp = folder / ("." + target.filename().string() + temp_suffix());
  // Keep the mode of the file being replaced, so a settings file readable by its owner only
  // stays so.
  mode_t mode = 0644;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return AppError::io(os_error_text(errno));
  FdSink sink(fd);
  Status produced = ok_status();
  try {
    produced = produce(sink);
  } catch (const std::exception& e) {
    produced = AppError::io(e.what());
  }
  if (produced.ok() && ::fsync(fd) != 0) produced = AppError::io(os_error_text(errno));
  if (::close(fd) != 0 && produced.ok()) produced = AppError::io(os_error_text(errno));
  if (!produced.ok()) {
    ::unlink(temp.c_str());
    return produced;
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return AppError::io(os_error_text(err));
  }
  // The rename itself reaches the disk with the folder's entry; a folder that cannot be synced
  // (some network file systems) still holds either the old or the new file.
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return ok_status();
}

Status replace_file_contents(const fs::path& target, std::string_view bytes) {
  return replace_file(target, [bytes](FileSink& sink) { return sink.write(bytes); });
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
