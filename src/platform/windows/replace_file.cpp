#include "platform/replace_file.h"

#include "platform/windows/win32_text.h"

namespace bryl::platform {

namespace fs = std::filesystem;

namespace {

class HandleSink : public FileSink {
 public:
  explicit HandleSink(HANDLE file) : file_(file) {}
  Status write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
      DWORD written = 0;
      if (!WriteFile(file_, bytes.data(), chunk, &written, nullptr)) {
        return win32_error(GetLastError());
      }
      bytes.remove_prefix(written);
    }
    return ok_status();
  }

 private:
  HANDLE file_;
};

ReplaceFailure failure(ReplaceStep step, DWORD code) {
  return ReplaceFailure{step, win32_error(code)};
}

}  // namespace

std::optional<ReplaceFailure> replace_file_whole(const fs::path& target,
                                                 const std::function<Status(FileSink&)>& produce) {
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const fs::path temp = folder / replace_temp_name(target);
  // A read-only target stays read-only; hidden and system marks are the target's own too.
  DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) attributes = FILE_ATTRIBUTE_NORMAL;
  attributes &= FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                FILE_ATTRIBUTE_ARCHIVE;
  if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
  HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_TEMPORARY, nullptr);
  if (file == INVALID_HANDLE_VALUE) return failure(ReplaceStep::CreateTemp, GetLastError());
  HandleSink sink(file);
  std::optional<ReplaceFailure> failed;
  try {
    if (Status produced = produce(sink); !produced.ok()) {
      failed = ReplaceFailure{ReplaceStep::Write, std::move(produced).error()};
    }
  } catch (const std::exception& e) {
    failed = ReplaceFailure{ReplaceStep::Write, AppError::io(e.what())};
  }
  if (!failed && !FlushFileBuffers(file)) failed = failure(ReplaceStep::Flush, GetLastError());
  CloseHandle(file);
  if (failed) {
    DeleteFileW(temp.c_str());
    return failed;
  }
  // The one step: readers that opened the target with delete sharing keep the old file until
  // they close it; one that denies delete sharing makes the move fail and leaves the target.
  if (!MoveFileExW(temp.c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD code = GetLastError();
    DeleteFileW(temp.c_str());
    return failure(ReplaceStep::Rename, code);
  }
  SetFileAttributesW(target.c_str(), attributes);
  return std::nullopt;
}

}  // namespace bryl::platform
