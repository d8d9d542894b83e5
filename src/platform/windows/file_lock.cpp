// LockFileEx on a handle opened with full sharing: the file server drops the lock when the
// holder's handle goes, also when its process is killed or its PC loses the share.
#include "platform/file_lock.h"

#include <windows.h>

#include <cerrno>

namespace bryl::platform {

namespace {

// Far past any content: a locked range refuses reads through other handles, and waiters read
// the holder's text.
constexpr DWORD kLockOffset = DWORD{1} << 30;

HANDLE as_handle(std::intptr_t value) {
  return reinterpret_cast<HANDLE>(value);
}

int errno_of(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return EACCES;
    default:
      return EIO;
  }
}

bool same_file(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION first{};
  BY_HANDLE_FILE_INFORMATION second{};
  return GetFileInformationByHandle(a, &first) && GetFileInformationByHandle(b, &second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

int open_lock_file(const std::filesystem::path& path, LockedFile& file) {
  HANDLE opened = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return errno_of(GetLastError());
  file = LockedFile();
  file.handle_ = reinterpret_cast<std::intptr_t>(opened);
  return 0;
}

void LockedFile::close() {
  if (handle_ == -1) return;
  // Closing the handle also drops the lock, but the system may do that later.
  if (locked_) {
    OVERLAPPED at{};
    at.Offset = kLockOffset;
    UnlockFileEx(as_handle(handle_), 0, 1, 0, &at);
  }
  CloseHandle(as_handle(handle_));
  handle_ = -1;
  locked_ = false;
}

int LockedFile::try_lock(bool& taken) {
  taken = false;
  OVERLAPPED at{};
  at.Offset = kLockOffset;
  if (!LockFileEx(as_handle(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                  &at)) {
    const DWORD code = GetLastError();
    return code == ERROR_LOCK_VIOLATION ? 0 : errno_of(code);
  }
  taken = locked_ = true;
  return 0;
}

bool LockedFile::is_named_by(const std::filesystem::path& path) const {
  HANDLE named = CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  const bool same = same_file(as_handle(handle_), named);
  CloseHandle(named);
  return same;
}

int LockedFile::replace_content(std::string_view bytes) {
  const HANDLE file = as_handle(handle_);
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return errno_of(GetLastError());
  while (!bytes.empty()) {
    DWORD n = 0;
    if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) || n == 0) {
      return errno_of(GetLastError());
    }
    bytes.remove_prefix(n);
  }
  if (!SetEndOfFile(file)) return errno_of(GetLastError());
  return 0;
}

}  // namespace bryl::platform
