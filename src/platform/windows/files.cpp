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

// The errno value of a failed Win32 file call, as the C runtime's own open would set it.
int errno_of(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    default:
      return EIO;
  }
}

}  // namespace

int read_whole_file(const std::filesystem::path& path, std::string& bytes, bool& opened) {
  opened = false;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return errno_of(GetLastError());
  opened = true;
  bytes.clear();
  char buffer[65536];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &n, nullptr)) {
      const int err = errno_of(GetLastError());
      CloseHandle(file);
      return err;
    }
    if (n == 0) break;
    bytes.append(buffer, n);
  }
  CloseHandle(file);
  return 0;
}

int append_to_file(const std::filesystem::path& path, std::string_view bytes, bool& opened) {
  opened = false;
  const int fd = open_shared(path, _O_WRONLY | _O_CREAT | _O_APPEND, _S_IREAD | _S_IWRITE);
  if (fd < 0) return errno;
  opened = true;
  int err = write_whole(fd, bytes);
  if (_close(fd) != 0 && err == 0) err = errno;
  return err;
}

bool append_to_file(const std::filesystem::path& path, std::string_view bytes) {
  bool opened = false;
  return append_to_file(path, bytes, opened) == 0;
}

int probe_write(const std::filesystem::path& path) {
  // Another station probing the same folder holds the probe for a moment, or has its delete
  // pending; Windows then refuses the open as it refuses a folder that cannot be written, so a
  // refusal is tried again a few times before it counts.
  constexpr int kAttempts = 20;
  constexpr DWORD kPauseMs = 10;
  int fd = -1;
  for (int attempt = 1;; ++attempt) {
    fd = open_shared(path, _O_WRONLY | _O_CREAT | _O_TRUNC, _S_IREAD | _S_IWRITE);
    if (fd >= 0) break;
    const int err = errno;
    if (err != EACCES || attempt == kAttempts) return err;
    Sleep(kPauseMs);
  }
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
