#include "services/files/file_bytes.h"

#include <cerrno>
#include <fstream>
#include <sstream>

namespace bryl {

std::variant<std::string, FileReadFailure> try_read_file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return FileReadFailure{ReadStep::Open, errno};
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return FileReadFailure{ReadStep::Read, errno};
  return std::move(buffer).str();
}

Result<std::string> read_file_bytes(const std::filesystem::path& path) {
  auto read = try_read_file_bytes(path);
  if (auto* failed = std::get_if<FileReadFailure>(&read)) {
    return AppError::io(os_error_text(failed->os_error));
  }
  return std::get<std::string>(std::move(read));
}

}  // namespace bryl
