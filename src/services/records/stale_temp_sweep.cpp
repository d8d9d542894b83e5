/*
 * At start, clears the temporary files left in the program's and the local cache's Configuration
 * folders. It does the same in the local operation and barcode record folders, including their
 * direct subfolders. Any folder whose location cannot be resolved is skipped.
 */
#include "services/records/stale_temp_sweep.h"

#include <filesystem>

#include "services/files/atomic_file.h"
#include "services/records/records_location.h"
#include "services/settings/settings_folders.h"

namespace bryl {

namespace fs = std::filesystem;

namespace {

// Covers the folder and its direct subfolders only; an error while listing ends the listing early.
void sweep_with_subfolders(const fs::path& folder) {
  remove_stale_temp_files_in(folder);
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (it->is_directory(type_ec)) remove_stale_temp_files_in(it->path());
  }
}

}  // namespace

void remove_stale_temp_files_at_start() {
  // The shared folder is left to the replaces themselves: its other stations' files are theirs.
  if (auto folder = program_folder(); folder.ok()) {
    remove_stale_temp_files_in(folder.value() / "Configuration");
  }
  if (auto cache = local_cache_folder(); cache.ok()) {
    remove_stale_temp_files_in(cache.value() / "Configuration");
  }
  if (auto records = local_operation_records_folder(); records.ok()) {
    sweep_with_subfolders(records.value());
  }
  if (auto records = local_barcode_records_folder(); records.ok()) {
    sweep_with_subfolders(records.value());
  }
}

}  // namespace bryl
