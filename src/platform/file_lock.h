// An exclusive lock on a file that every other process sees, also on other PCs through the file
// server of a shared folder; the system drops it when its holder ends, however it ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace bryl::platform {

class LockedFile;

// Opens `path` for reading and writing, creating it when missing, shared with every other opener
// (on Windows delete sharing too). 0, or the system's error number.
int open_lock_file(const std::filesystem::path& path, LockedFile& file);

// The open file; its lock, when taken, goes with it.
class LockedFile {
 public:
  LockedFile() = default;
  ~LockedFile();
  LockedFile(LockedFile&& other) noexcept;
  LockedFile& operator=(LockedFile&& other) noexcept;
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;

  // One attempt, without waiting: 0 with `taken` telling whether this file now holds the lock
  // (false: another opener holds it), or the system's error number.
  int try_lock(bool& taken);
  // Whether `path` still names this open file, which someone may have removed or replaced.
  bool is_named_by(const std::filesystem::path& path) const;
  // Makes `bytes` the whole content; 0, or the system's error number.
  int replace_content(std::string_view bytes);

 private:
  friend int open_lock_file(const std::filesystem::path& path, LockedFile& file);
  void close();
  std::intptr_t handle_ = -1;
  bool locked_ = false;
};

}  // namespace bryl::platform
