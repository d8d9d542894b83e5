#include "services/records/record_write_lock.h"

#include "services/records/record_files.h"
#include "services/records/records_location.h"

namespace bryl {

namespace fs = std::filesystem;

bool is_shared_record_file(const fs::path& file) {
  // <records folder>/<YYYY-MM>/<file>
  const fs::path records_folder = file.parent_path().parent_path();
  for (const auto& local : {local_operation_records_folder(), local_barcode_records_folder()}) {
    if (local.ok() && same_folder(records_folder, *local)) return false;
  }
  return true;
}

Result<RecordWriteLock> lock_record_file_for_write(const fs::path& file,
                                                   const ShareLockTiming& timing) {
  RecordWriteLock lock;
  if (is_shared_record_file(file)) {
    BRYL_TRY(share, lock_shared_file(file, timing));
    lock.share.emplace(std::move(share));
  }
  lock.local = lock_file_path(file);
  return lock;
}

Status change_record_file(const fs::path& file, record_csv::ParseOptions read_options,
                          const std::function<Status(record_csv::Table&)>& change) {
  BRYL_TRY(lock, lock_record_file_for_write(file));
  BRYL_TRY(table, read_record_file(file, read_options));
  BRYL_TRY_STATUS(change(table));
  return write_record_file_unlocked(file, table.header, table.rows);
}

Status append_to_record_file(const fs::path& file, const record_csv::Row& header,
                             const std::vector<record_csv::Row>& rows) {
  std::optional<ShareFileLock> share;
  if (is_shared_record_file(file)) {
    BRYL_TRY(taken, lock_shared_file(file));
    share.emplace(std::move(taken));
  }
  // append_record_rows takes this process's lock itself.
  return append_record_rows(file, header, rows);
}

}  // namespace bryl
