// Open-file-description locks: owned by the open file rather than the process, so two opens in
// one process exclude each other too, and a CIFS mount passes them to the server as byte-range
// locks (unless mounted with nobrl).
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace bryl::platform {

namespace {

// Far past any content: a server that enforces byte-range locks refuses reads of a locked range,
// and waiters read the holder's text.
constexpr off_t kLockOffset = off_t{1} << 30;

}  // namespace

int open_lock_file(const std::filesystem::path& path, LockedFile& file) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  file = LockedFile();
  file.handle_ = fd;
  return 0;
}

void LockedFile::close() {
  // Closing the only descriptor of the open file drops its lock.
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
  locked_ = false;
}

int LockedFile::try_lock(bool& taken) {
  taken = false;
  struct flock range {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = kLockOffset;
  range.l_len = 1;
  while (::fcntl(static_cast<int>(handle_), F_OFD_SETLK, &range) != 0) {
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return 0;
    return errno;
  }
  taken = locked_ = true;
  return 0;
}

bool LockedFile::is_named_by(const std::filesystem::path& path) const {
  struct stat open_file {};
  struct stat named {};
  if (::fstat(static_cast<int>(handle_), &open_file) != 0) return false;
  if (::stat(path.c_str(), &named) != 0) return false;
  return open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

int LockedFile::replace_content(std::string_view bytes) {
  const int fd = static_cast<int>(handle_);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n =
        ::pwrite(fd, bytes.data() + written, bytes.size() - written, static_cast<off_t>(written));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    written += static_cast<std::size_t>(n);
  }
  if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) return errno;
  return 0;
}

}  // namespace bryl::platform
