/*
 * Builds a CreateProcessW command line from an argument vector and starts a child that inherits
 * only the standard handles it is given, returning a ProcessHandle that owns the process.
 * quote_argument escapes one argument and command_line_of joins them. create_process turns a
 * ProcessStart into a STARTUPINFOEXW, adding a handle-list attribute only when a standard handle
 * is set. A ProcessHandle moves by taking over the handle and leaving the source empty, and it
 * closes the handle when destroyed.
 */
#include "platform/windows/create_process.h"

#include <utility>

#include "platform/windows/win32_text.h"

namespace bryl::platform {

// Fast path: a non-empty argument with no blank, tab, newline, vertical tab or quote passes
// unchanged. Its backslashes need no escape because none of them comes before a quote.
std::wstring quote_argument(std::wstring_view argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    return std::wstring(argument);
  }
  std::wstring out = L"\"";
  // Length of the run of backslashes not yet written; how many get written depends on the
  // character after the run.
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Before a quote, each pending backslash is doubled and one more escapes the quote. For a\"b,
    // the run of 1 becomes 3 backslashes and then the quote, giving a\\\"b inside the quotes.
    if (c == L'"') {
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      // Backslashes followed by any other character are written as they are.
      out.append(backslashes, L'\\');
    }
    backslashes = 0;
    out += c;
  }
  // Backslashes before the closing quote are doubled so that they do not escape it.
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

std::wstring command_line_of(const std::vector<std::wstring>& argv) {
  std::wstring line;
  for (const auto& argument : argv) {
    // Arguments are separated by one blank; an empty vector gives an empty line.
    if (!line.empty()) line += L' ';
    line += quote_argument(argument);
  }
  return line;
}

// The source is left with a null handle and id 0, so its destructor closes nothing.
ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept
    : process_(std::exchange(other.process_, nullptr)), id_(std::exchange(other.id_, 0)) {}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept {
  // Without this guard, a self-move would close the handle and then keep it.
  if (this != &other) {
    if (process_) CloseHandle(process_);
    process_ = std::exchange(other.process_, nullptr);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

ProcessHandle::~ProcessHandle() {
  if (process_) CloseHandle(process_);
}

DWORD ProcessHandle::wait() const {
  WaitForSingleObject(process_, INFINITE);
  DWORD code = 0;
  // If the exit code cannot be read, the result is static_cast<DWORD>(-1), all bits set.
  if (!GetExitCodeProcess(process_, &code)) code = static_cast<DWORD>(-1);
  return code;
}

Result<ProcessHandle> create_process(const ProcessStart& start) {
  STARTUPINFOEXW info{};
  info.StartupInfo.cb = sizeof info;
  std::vector<HANDLE> inherited;
  // Collects the distinct non-null standard handles, so a pipe end given as both output and error
  // appears in the list once.
  for (HANDLE h : {start.std_input, start.std_output, start.std_error}) {
    if (!h) continue;
    bool seen = false;
    for (HANDLE known : inherited) seen = seen || known == h;
    if (!seen) inherited.push_back(h);
  }
  // Only the listed handles reach the child, never another handle this process happens to have
  // made inheritable.
  std::vector<char> attribute_buffer;
  DWORD flags = start.creation_flags;
  if (!inherited.empty()) {
    SIZE_T size = 0;
    // This first call, with a null list, only reports the buffer size needed for one attribute; it
    // is expected to fail.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    attribute_buffer.resize(size);
    info.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attribute_buffer.data());
    if (!InitializeProcThreadAttributeList(info.lpAttributeList, 1, 0, &size) ||
        !UpdateProcThreadAttribute(info.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                   inherited.data(), inherited.size() * sizeof(HANDLE), nullptr,
                                   nullptr)) {
      return win32_error(GetLastError());
    }
    // STARTF_USESTDHANDLES is set only when some handle is given; any handle not given stays null
    // in the child's startup info.
    info.StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
    info.StartupInfo.hStdInput = start.std_input;
    info.StartupInfo.hStdOutput = start.std_output;
    info.StartupInfo.hStdError = start.std_error;
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }
  // CreateProcessW may write into the command line.
  std::wstring line = start.command_line;
  const std::wstring application = start.application.native();
  // An empty folder passes null, so the child starts in this process's current folder.
  const std::wstring folder = start.working_folder ? start.working_folder->native() : L"";
  PROCESS_INFORMATION process{};
  // Inheritance is turned on only when there is a handle list, so without standard handles the
  // child inherits nothing.
  const BOOL started =
      CreateProcessW(application.empty() ? nullptr : application.c_str(), line.data(), nullptr,
                     nullptr, inherited.empty() ? FALSE : TRUE, flags, nullptr,
                     folder.empty() ? nullptr : folder.c_str(), &info.StartupInfo, &process);
  // The error code is read before DeleteProcThreadAttributeList runs, so the clean-up cannot
  // overwrite the failure's code.
  const DWORD code = GetLastError();
  if (info.lpAttributeList) DeleteProcThreadAttributeList(info.lpAttributeList);
  if (!started) return win32_error(code);
  // Only the process handle is kept; the thread handle is closed at once.
  CloseHandle(process.hThread);
  return ProcessHandle(process.hProcess, process.dwProcessId);
}

}  // namespace bryl::platform
