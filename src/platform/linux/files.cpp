/*
 * Provides whole-file reads, appends, write probes, exclusive creation and private temporary files
 * over raw POSIX descriptors. The functions that return int give 0 or an errno value. Where
 * present, the opened flag tells the caller whether a failure came from opening or from the I/O
 * that followed. The write loops retry on EINTR and keep going after short writes.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace bryl::platform {

// Reads to end of file in 64 KiB chunks; bytes is cleared only after the open succeeds, so a
// failed open leaves it as it was.
int read_whole_file(const std::filesystem::path& path, std::string& bytes, bool& opened) {
  opened = false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  opened = true;
  bytes.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return err;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return 0;
}

int append_to_file(const std::filesystem::path& path, std::string_view bytes, bool& opened) {
  opened = false;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  opened = true;
  std::size_t written = 0;
  int err = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  // A close failure is reported only when no write error came first; EINTR from close is not
  // counted as a failure.
  if (::close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
  return err;
}

bool append_to_file(const std::filesystem::path& path, std::string_view bytes) {
  bool opened = false;
  return append_to_file(path, bytes, opened) == 0;
}

}  // namespace bryl::platform

namespace bryl::platform {

// Tests whether a file can be created at path by writing two bytes to it and then removing it;
// returns 0 or an errno value.
int probe_write(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  int err = 0;
  if (::write(fd, "ok", 2) != 2) err = errno ? errno : EIO;
  if (::close(fd) != 0 && !err) err = errno;
  ::unlink(path.c_str());
  return err;
}

// O_EXCL makes the open fail when path already exists, so an existing file is never overwritten; a
// failed write removes the partial file.
bool create_new_file(const std::filesystem::path& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      ::unlink(path.c_str());
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  return ::close(fd) == 0;
}

}  // namespace bryl::platform

namespace bryl::platform {

int write_private_file(const std::filesystem::path& folder, std::string_view prefix,
                       std::string_view bytes, std::filesystem::path& made) {
  // mkstemp replaces the trailing six X characters in place, so the pattern must be a mutable
  // string; it becomes the path returned in made.
  std::string pattern = (folder / (std::string(prefix) + "XXXXXX")).string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return errno;
  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(pattern.c_str());
    return err;
  };
  // Sets owner-only access explicitly instead of relying on the mode mkstemp chose.
  if (::fchmod(fd, 0600) != 0) return fail(errno);
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(n < 0 ? errno : EIO);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  // Syncs before closing so the content is on disk before the caller uses the path; made is
  // assigned only after every step has succeeded.
  if (::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(pattern.c_str());
    return err;
  }
  made = pattern;
  return 0;
}

}  // namespace bryl::platform
