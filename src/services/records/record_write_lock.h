// Writing one record file as one step against every other writer: this process's lock of the
// file, and, for a day file in the shared records folder, the lock file beside it that the other
// stations and publishing take too.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "lib/result.h"
#include "services/files/atomic_file.h"
#include "services/files/csv_dialect.h"
#include "services/share/share_file_lock.h"

namespace bryl {

// True when `file` lies outside this program's own record folders, so other stations may write it.
bool is_shared_record_file(const std::filesystem::path& file);

struct RecordWriteLock {
  std::optional<ShareFileLock> share;  // taken first, as publishing does
  PathLock local;
};

Result<RecordWriteLock> lock_record_file_for_write(const std::filesystem::path& file,
                                                   const ShareLockTiming& timing = {});

// Reads the file under both locks, lets `change` edit the table, and replaces the file in one step
// with every cell as it stands in the table. An error of `change` leaves the file untouched.
Status change_record_file(const std::filesystem::path& file, record_csv::ParseOptions read_options,
                          const std::function<Status(record_csv::Table&)>& change);

// Appends rows under both locks; `header` goes first when the file is new or empty.
Status append_to_record_file(const std::filesystem::path& file, const record_csv::Row& header,
                             const std::vector<record_csv::Row>& rows);

}  // namespace bryl
