// Replacing a file whole: a hidden temporary file beside the target, flushed to disk and renamed
// over it, so that a crash or a full disk leaves the old content or the new, never half of one.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lib/result.h"

namespace bryl {

// Bytes bound for the temporary file of a rewrite.
class FileSink {
 public:
  virtual ~FileSink() = default;
  virtual Status write(std::string_view bytes) = 0;
};

// The step of a replace that failed; callers map it to their own texts.
enum class ReplaceStep { CreateTemp, Write, Flush, Rename };

struct ReplaceFailure {
  ReplaceStep step;
  // The system's error for the step, or the producer's own error for Write.
  AppError error;
};

}  // namespace bryl

namespace bryl::platform {

// Writes through `produce` into a new temporary file in the target's folder (named by
// replace_temp_name), keeps the mode of the file being replaced, flushes it to disk and renames
// it over the target. On any failure the temporary file is removed and the target is untouched.
std::optional<ReplaceFailure> replace_file_whole(const std::filesystem::path& target,
                                                 const std::function<Status(FileSink&)>& produce);

// ".<name>.tmp-<pid>-<machine>-<n>-<r>": the writer's process id and machine are in the name so
// that a file left by a writer that died can be told from one still being written.
std::string replace_temp_name(const std::filesystem::path& target);

struct TempOwner {
  long pid;
  unsigned long machine;
};

// The writer named in `file_name` when it is a temporary file of a replace of `target`.
std::optional<TempOwner> replace_temp_owner(const std::filesystem::path& target,
                                            std::string_view file_name);

}  // namespace bryl::platform
