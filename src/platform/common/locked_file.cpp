// What the lock file's owner does alike on every system; each system's file_lock.cpp closes it.
#include "platform/file_lock.h"

namespace bryl::platform {

LockedFile::~LockedFile() {
  close();
}

LockedFile::LockedFile(LockedFile&& other) noexcept
    : handle_(other.handle_), locked_(other.locked_) {
  other.handle_ = -1;
  other.locked_ = false;
}

LockedFile& LockedFile::operator=(LockedFile&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    locked_ = other.locked_;
    other.handle_ = -1;
    other.locked_ = false;
  }
  return *this;
}

}  // namespace bryl::platform
