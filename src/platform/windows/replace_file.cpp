#include "platform/replace_file.h"

#include <cstring>
#include <vector>

#include "platform/common/replace_steps.h"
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

// FILE_RENAME_INFO with its Windows 10 flags word, which the headers show only for newer targets.
struct RenameInfoEx {
  DWORD flags;
  HANDLE root;
  DWORD name_bytes;
  WCHAR name[1];
};
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr DWORD kReplaceIfExists = 0x1;
constexpr DWORD kPosixSemantics = 0x2;

// The rename by the open handle with POSIX semantics: a reader that shares delete keeps the old
// file and does not block it. ERROR_NOT_SUPPORTED-like answers mean the system or the file system
// has no such rename.
DWORD rename_posix(HANDLE file, const fs::path& target) {
  std::error_code ec;
  const std::wstring name = fs::absolute(target, ec).native();
  std::vector<char> buffer(sizeof(RenameInfoEx) + name.size() * sizeof(WCHAR));
  auto* info = reinterpret_cast<RenameInfoEx*>(buffer.data());
  info->flags = kReplaceIfExists | kPosixSemantics;
  info->root = nullptr;
  info->name_bytes = static_cast<DWORD>(name.size() * sizeof(WCHAR));
  std::memcpy(info->name, name.data(), info->name_bytes);
  if (SetFileInformationByHandle(file, kFileRenameInfoEx, info,
                                 static_cast<DWORD>(buffer.size()))) {
    return ERROR_SUCCESS;
  }
  return GetLastError();
}

DWORD move_over(const fs::path& temp, const fs::path& target) {
  return MoveFileExW(temp.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? ERROR_SUCCESS
             : GetLastError();
}

// Another process holds the target right now.
bool held_for_now(DWORD code) {
  return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION;
}
constexpr int kHeldTries = 100;
constexpr DWORD kHeldPauseMs = 20;

bool rename_unsupported(DWORD code) {
  return code == ERROR_INVALID_PARAMETER || code == ERROR_NOT_SUPPORTED ||
         code == ERROR_INVALID_FUNCTION || code == ERROR_CALL_NOT_IMPLEMENTED;
}

}  // namespace

std::optional<ReplaceFailure> replace_file_whole(const fs::path& target,
                                                 const std::function<Status(FileSink&)>& produce) {
  const fs::path temp = replace_temp_path(target);
  // A read-only target stays read-only; hidden and system marks are the target's own too.
  DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) attributes = FILE_ATTRIBUTE_NORMAL;
  attributes &= FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                FILE_ATTRIBUTE_ARCHIVE;
  if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
  HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_TEMPORARY, nullptr);
  if (file == INVALID_HANDLE_VALUE) return failure(ReplaceStep::CreateTemp, GetLastError());
  HandleSink sink(file);
  std::optional<ReplaceFailure> failed = produce_into(sink, produce);
  if (!failed && !FlushFileBuffers(file)) failed = failure(ReplaceStep::Flush, GetLastError());
  if (failed) {
    CloseHandle(file);
    DeleteFileW(temp.c_str());
    return failed;
  }
  // The one step. A reader that opened the target without delete sharing makes it fail and
  // leaves the target as it was; so does any reader where the file system has no POSIX rename
  // (a share, often). Readers hold a record file for a moment only, so the step is tried again
  // for a bounded time before it fails.
  DWORD renamed = rename_posix(file, target);
  const bool posix = !rename_unsupported(renamed);
  if (!posix) {
    CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
    renamed = move_over(temp, target);
  }
  for (int attempt = 0; attempt < kHeldTries && held_for_now(renamed); ++attempt) {
    Sleep(kHeldPauseMs);
    renamed = posix ? rename_posix(file, target) : move_over(temp, target);
  }
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  if (renamed != ERROR_SUCCESS) {
    DeleteFileW(temp.c_str());
    return failure(ReplaceStep::Rename, renamed);
  }
  SetFileAttributesW(target.c_str(), attributes);
  return std::nullopt;
}

}  // namespace bryl::platform
