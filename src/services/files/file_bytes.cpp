/*
 * Reads a file whole through the platform call and reports failure either as the failing step with
 * the system's error number or, in read_file_bytes, as an IO error with the system's text.
 */
#include "services/files/file_bytes.h"

#include "platform/files.h"
#include "platform/os_error_text.h"

namespace bryl {

std::variant<std::string, FileReadFailure> try_read_file_bytes(const std::filesystem::path& path) {
  std::string bytes;
  bool opened = false;
  if (const int err = platform::read_whole_file(path, bytes, opened); err != 0) {
    // The opened flag tells a failure after the open from one at the open.
    return FileReadFailure{opened ? ReadStep::Read : ReadStep::Open, err};
  }
  return bytes;
}
Result<std::string> read_file_bytes(const std::filesystem::path& path) {
  auto read = try_read_file_bytes(path);
  if (auto* failed = std::get_if<FileReadFailure>(&read)) {
    return AppError::io(os_error_text(failed->os_error));
  }
  return std::get<std::string>(std::move(read));
}

}  // namespace bryl
