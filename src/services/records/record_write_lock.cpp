/*
 * Takes the locks for writing one record file. A file outside this PC's own record folders also
 * gets the shared lock file beside it, taken before this process's path lock. The stored compare
 * key lets holds() match any spelling of the path.
 */
#include "services/records/record_write_lock.h"

#include "services/records/records_location.h"

namespace bryl {

namespace fs = std::filesystem;

bool is_shared_record_file(const fs::path& file) {
  // <records folder>/<YYYY-MM>/<file>
  const fs::path records_folder = file.parent_path().parent_path();
  for (const auto& local : {local_operation_records_folder(), local_barcode_records_folder()}) {
    // A local folder that cannot be resolved matches nothing, so the file then counts as shared.
    if (local.ok() && same_folder(records_folder, *local)) return false;
  }
  return true;
}

bool RecordWriteLock::holds(const fs::path& file) const {
  return file_lock_key(file) == key_;
}

Result<RecordWriteLock> lock_record_file_for_write(const fs::path& file,
                                                   const ShareLockTiming& timing) {
  RecordWriteLock lock;
  if (is_shared_record_file(file)) {
    BRYL_TRY(share, lock_shared_file(file, timing));
    lock.share_.emplace(std::move(share));
  }
  lock.local_ = lock_file_path(file);
  lock.key_ = file_lock_key(file);
  return lock;
}

}  // namespace bryl
