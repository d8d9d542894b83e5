// Writing one record file as one step against every other writer: this process's lock of the
// file, and, for a day file in the shared records folder, the lock file beside it that the other
// stations and publishing take too.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "lib/result.h"
#include "services/files/atomic_file.h"
#include "services/records/share_file_lock.h"

namespace bryl {

// True when `file` lies outside this program's own record folders, so other stations may write it.
bool is_shared_record_file(const std::filesystem::path& file);

class RecordWriteLock;

// Waits for both locks of `file`; a shared day file's lock file is waited for as `timing` says.
Result<RecordWriteLock> lock_record_file_for_write(const std::filesystem::path& file,
                                                   const ShareLockTiming& timing = {});

// Both locks of one record file, held for as long as it lives. Only lock_record_file_for_write
// makes one, so a write that asks for it cannot have skipped the lock file of a shared day file.
class RecordWriteLock {
 public:
  RecordWriteLock(RecordWriteLock&&) noexcept = default;
  RecordWriteLock& operator=(RecordWriteLock&&) noexcept = default;

  // True when this is the lock of `file`, however the path is spelt.
  bool holds(const std::filesystem::path& file) const;

 private:
  RecordWriteLock() = default;
  friend Result<RecordWriteLock> lock_record_file_for_write(const std::filesystem::path& file,
                                                            const ShareLockTiming& timing);

  std::optional<ShareFileLock> share_;  // taken first, as publishing does
  PathLock local_;
  std::string key_;
};

}  // namespace bryl
