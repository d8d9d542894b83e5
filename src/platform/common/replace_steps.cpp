/*
 * Shared pieces of a whole-file replace: where its temporary file goes and how the producer's
 * outcome becomes a Write-step failure.
 */
#include "platform/common/replace_steps.h"

#include <exception>

namespace bryl::platform {

namespace fs = std::filesystem;

fs::path replace_temp_path(const fs::path& target) {
  // A bare file name has no parent, so its temporary file goes in the current folder.
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  return folder / replace_temp_name(target);
}

std::optional<ReplaceFailure> produce_into(FileSink& sink,
                                           const std::function<Status(FileSink&)>& produce) {
  try {
    if (Status produced = produce(sink); !produced.ok()) {
      return ReplaceFailure{ReplaceStep::Write, std::move(produced).error()};
    }
  } catch (const std::exception& e) {
    // A thrown exception becomes an I/O error carrying its what() text.
    return ReplaceFailure{ReplaceStep::Write, AppError::io(e.what())};
  }
  return std::nullopt;
}

}  // namespace bryl::platform
