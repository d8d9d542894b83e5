// Whole-file rewrites that a crash or a full disk cannot leave half done, and one lock per file
// so that writers inside this process take turns instead of overwriting each other's rows.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "lib/result.h"
#include "platform/replace_file.h"

namespace bryl {

// Writes the new content through `produce` into a temporary file in the target's folder, flushes
// it to disk and renames it over the target. When `produce` or any write fails, the temporary
// file is removed and the target keeps its old content; the error of the failing step is
// returned. Does not take the path's lock: callers that read-modify-write hold it themselves.
Status replace_file(const std::filesystem::path& target,
                    const std::function<Status(FileSink&)>& produce);
Status replace_file_contents(const std::filesystem::path& target, std::string_view bytes);

// replace_file telling which step failed, for callers with a text of their own for each.
std::optional<ReplaceFailure> try_replace_file(const std::filesystem::path& target,
                                               const std::function<Status(FileSink&)>& produce);

// Removes the temporary files of replaces of `target` (or, for the second, of any file in
// `folder`) whose writer no longer runs: a crash mid-replace leaves one behind. Every replace does
// the first for its own target; the start-up does the second for the folders it writes.
void remove_stale_temp_files(const std::filesystem::path& target);
void remove_stale_temp_files_in(const std::filesystem::path& folder);

// The lock of one file of this process; paths that name the same file share it.
class PathLock {
 public:
  PathLock() = default;
  explicit PathLock(std::shared_ptr<std::mutex> mutex);
  ~PathLock();
  PathLock(PathLock&&) noexcept = default;
  PathLock& operator=(PathLock&&) noexcept = default;

 private:
  std::shared_ptr<std::mutex> mutex_;
  std::unique_lock<std::mutex> lock_;
};

// Blocks until this process holds the lock of `path`.
PathLock lock_file_path(const std::filesystem::path& path);

// The key under which `path` is locked: its absolute, normal form with symbolic links resolved
// as far as the path exists.
std::string file_lock_key(const std::filesystem::path& path);

}  // namespace bryl

namespace bryl {

// Replaces a settings file whole while holding its lock.
Status write_settings_file(const std::filesystem::path& path, std::string_view text);

}  // namespace bryl
