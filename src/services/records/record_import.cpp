/*
 * Takes an operation record file from a user-given path and makes it this PC's local day file for
 * the date in its file name. It is copied byte for byte when no local file exists yet; otherwise
 * it is merged so that only the later-operation columns come over.
 */
#include "services/records/record_import.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "lib/text.h"
#include "services/files/atomic_file.h"
#include "services/files/file_bytes.h"
#include "services/records/record_files.h"
#include "services/records/record_merge.h"
#include "services/records/records_location.h"

namespace bryl {

namespace fs = std::filesystem;

namespace {

Status copy_whole(const fs::path& source, const fs::path& target) {
  // Raw bytes with no CSV parsing, so the copy keeps the source's exact content.
  BRYL_TRY(bytes, read_file_bytes(source));
  return replace_file_contents(target, bytes);
}

}  // namespace

Result<std::string> import_operation_record_file(const std::string& source_text) {
  const fs::path source = trim_unicode(source_text);
  std::error_code ec;
  const auto status = fs::status(source, ec);
  if (ec || !fs::exists(status)) return AppError::message("Selected file does not exist");
  const std::string name = source.filename().string();
  if (name.empty() || !is_valid_utf8(name)) return AppError::message("Invalid file name");
  BRYL_TRY(date, parse_record_file_name(name));
  BRYL_TRY(local_folder, local_operation_records_folder());
  const fs::path month = local_folder / format_record_date(date, '-').substr(0, 7);
  fs::create_directories(month, ec);
  if (ec) return AppError::io(ec.message());
  const fs::path target = month / record_file_name(date);
  {
    // Held only for the existence check and the copy, and released before the merge, which takes
    // the target's locks itself.
    auto lock = lock_file_path(target);
    if (!fs::exists(target, ec)) {
      BRYL_TRY_STATUS(copy_whole(source, target));
      return "Copied to " + target.string();
    }
  }
  BRYL_TRY_STATUS(merge_later_operation_columns(source, target, false));
  return "Merged later-operation columns into " + target.string();
}

}  // namespace bryl
