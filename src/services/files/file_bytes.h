// Reading a file whole, as its bytes.
#pragma once

#include <filesystem>
#include <string>
#include <variant>

#include "lib/result.h"

namespace bryl {

enum class ReadStep { Open, Read };

struct FileReadFailure {
  ReadStep step;
  int os_error;
};

// The failing step beside the system's error number, for callers with a text of their own.
std::variant<std::string, FileReadFailure> try_read_file_bytes(const std::filesystem::path& path);

// Either step's failure as an IO error with the system's text.
Result<std::string> read_file_bytes(const std::filesystem::path& path);

}  // namespace bryl
