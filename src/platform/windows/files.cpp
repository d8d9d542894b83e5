// The C runtime's wide file calls keep errno, which the callers turn into texts.
#include "platform/files.h"

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <cerrno>
#include <random>

#include "platform/windows/win32_text.h"

namespace bryl::platform {

namespace {

// Other programs may read and write the file while it is open here.
int open_shared(const std::filesystem::path& path, int flags, int mode) {
  int fd = -1;
  const errno_t err =
      _wsopen_s(&fd, path.c_str(), flags | _O_BINARY | _O_NOINHERIT, _SH_DENYNO, mode);
  if (err != 0) {
    errno = err;
    return -1;
  }
  return fd;
}

int write_whole(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const unsigned chunk =
        bytes.size() > (1u << 30) ? (1u << 30) : static_cast<unsigned>(bytes.size());
    const int n = _write(fd, bytes.data(), chunk);
    if (n <= 0) return n < 0 ? errno : EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace

bool append_to_file(const std::filesystem::path& path, std::string_view bytes) {
  const int fd = open_shared(path, _O_WRONLY | _O_CREAT | _O_APPEND, _S_IREAD | _S_IWRITE);
  if (fd < 0) return false;
  const bool ok = write_whole(fd, bytes) == 0;
  return _close(fd) == 0 && ok;
}

int probe_write(const std::filesystem::path& path) {
  const int fd = open_shared(path, _O_WRONLY | _O_CREAT | _O_TRUNC, _S_IREAD | _S_IWRITE);
  if (fd < 0) return errno;
  int err = write_whole(fd, "ok");
  if (_close(fd) != 0 && !err) err = errno;
  _wunlink(path.c_str());
  return err;
}

bool create_new_file(const std::filesystem::path& path, std::string_view bytes) {
  const int fd = open_shared(path, _O_WRONLY | _O_CREAT | _O_EXCL, _S_IREAD | _S_IWRITE);
  if (fd < 0) return false;
  if (write_whole(fd, bytes) != 0) {
    _close(fd);
    _wunlink(path.c_str());
    return false;
  }
  return _close(fd) == 0;
}

int write_private_file(const std::filesystem::path& folder, std::string_view prefix,
                       std::string_view bytes, std::filesystem::path& made) {
  // Files in the user's own folders are readable by that user only through their inherited
  // access list; the name is random so that two writers never meet.
  std::random_device seed;
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string suffix;
    for (int i = 0; i < 8; ++i) suffix += "abcdefghijklmnopqrstuvwxyz0123456789"[seed() % 36];
    const std::filesystem::path path = folder / (std::string(prefix) + suffix);
    const int fd = open_shared(path, _O_WRONLY | _O_CREAT | _O_EXCL, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return errno;
    }
    int err = write_whole(fd, bytes);
    if (!err && _commit(fd) != 0) err = errno;
    if (_close(fd) != 0 && !err) err = errno;
    if (err) {
      _wunlink(path.c_str());
      return err;
    }
    made = path;
    return 0;
  }
  return EEXIST;
}

}  // namespace bryl::platform
