/*
 * Provides process-level helpers: this process's id, a hash of the computer name, whether a pid
 * still runs, a PATH search, and running a program with piped input and captured output.
 * run_program joins OwnedHandle pipes to create_process. The child's ends are inherited and then
 * closed here once it has started. A thread writes the input while this thread reads the combined
 * output until the pipe ends, and only then is the exit code awaited.
 */
#include "platform/process.h"

#include <cstdint>
#include <thread>
#include <utility>

#include "platform/program_path.h"
#include "platform/windows/create_process.h"
#include "platform/windows/win32_text.h"

namespace bryl::platform {

namespace fs = std::filesystem;

namespace {

// Treats both null and INVALID_HANDLE_VALUE as empty. release hands the handle on without closing
// it. out() lets a call fill the handle in, overwriting any current one without closing it.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE h) : handle_(h) {}
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() { reset(); }
  HANDLE get() const { return handle_; }
  HANDLE* out() { return &handle_; }
  HANDLE release() { return std::exchange(handle_, nullptr); }
  void reset() {
    if (handle_ && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

// A pipe whose `child` end is inheritable and whose own end is not.
bool make_pipe(OwnedHandle& read_end, OwnedHandle& write_end, bool child_reads) {
  // Both ends are created inheritable, then this process's end loses the flag; with child_reads
  // true, that end is the write end.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  if (!CreatePipe(read_end.out(), write_end.out(), &inherit, 0)) return false;
  HANDLE own = child_reads ? write_end.get() : read_end.get();
  return SetHandleInformation(own, HANDLE_FLAG_INHERIT, 0) != 0;
}

std::vector<std::wstring> wide_arguments(const std::vector<std::string>& argv) {
  std::vector<std::wstring> out;
  for (const auto& a : argv) out.push_back(to_wide(a));
  return out;
}

}  // namespace

long current_process_id() {
  return static_cast<long>(GetCurrentProcessId());
}

unsigned long machine_tag() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(name, &size)) return 0;
  // FNV-1a over the UTF-8 bytes of the computer name; the result is 0 when the name cannot be
  // read.
  std::uint32_t hash = 2166136261u;
  for (unsigned char c : from_wide(std::wstring_view(name, size))) hash = (hash ^ c) * 16777619u;
  return hash;
}

bool process_is_running(long pid) {
  // A pid of zero or below is reported as running.
  if (pid <= 0) return true;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  // A process of another user may not be opened, but it runs.
  if (!process) return GetLastError() != ERROR_INVALID_PARAMETER;
  DWORD code = 0;
  // An exit code that cannot be read also counts as running.
  const bool running = !GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
  CloseHandle(process);
  return running;
}

std::optional<fs::path> find_program(const std::string& name) {
  const auto path = env_bytes("PATH");
  // Returns nothing without PATH, for an empty name, or for a name holding a slash, backslash or
  // colon; such names are not searched.
  if (!path || name.empty() || name.find_first_of("/\\:") != std::string::npos) {
    return std::nullopt;
  }
  // A name without an extension is tried with each of PATHEXT's, as the command interpreter does.
  std::vector<std::string> extensions{""};
  // "tool.exe" is tried as given, while "tool" is tried with each of PATHEXT's extensions.
  if (fs::path(name).extension().empty()) {
    extensions.clear();
    const std::string list = env_bytes("PATHEXT").value_or(".COM;.EXE;.BAT;.CMD");
    std::size_t start = 0;
    // Empty entries are skipped: ".COM;;.EXE;" yields .COM and .EXE, and the trailing ';' leaves
    // start at size+1, which ends the loop.
    while (start <= list.size()) {
      std::size_t end = list.find(';', start);
      if (end == std::string::npos) end = list.size();
      if (end > start) extensions.push_back(list.substr(start, end - start));
      start = end + 1;
    }
  }
  std::size_t start = 0;
  while (start <= path->size()) {
    std::size_t end = path->find(';', start);
    if (end == std::string::npos) end = path->size();
    const std::string folder = path->substr(start, end - start);
    // Folders are searched in PATH order, and within a folder extensions in list order; the first
    // regular file found wins.
    if (!folder.empty()) {
      for (const auto& extension : extensions) {
        const fs::path candidate = fs::path(to_wide(folder)) / to_wide(name + extension);
        std::error_code ec;
        // An error while checking the file counts as not found, and the search goes on.
        if (fs::is_regular_file(candidate, ec)) return candidate;
      }
    }
    start = end + 1;
  }
  return std::nullopt;
}

Result<ProgramOutcome> run_program(const std::vector<std::string>& argv, const std::string& input) {
  if (argv.empty()) return AppError::message("No program to run");
  OwnedHandle in_read, in_write, out_read, out_write;
  // In the input pipe the child reads; in the output pipe the child writes.
  if (!make_pipe(in_read, in_write, true) || !make_pipe(out_read, out_write, false)) {
    return win32_error(GetLastError());
  }
  ProcessStart start;
  // argv[0] becomes the application, so it is not looked up on PATH and must name the file itself.
  start.application = fs::path(to_wide(argv[0]));
  start.command_line = command_line_of(wide_arguments(argv));
  start.creation_flags = CREATE_NO_WINDOW;
  start.std_input = in_read.get();
  start.std_output = out_write.get();
  // Standard output and error share one pipe end, so both land in `output` interleaved;
  // create_process lists that handle once.
  start.std_error = out_write.get();
  BRYL_TRY(process, create_process(start));
  // These copies of the child's ends must be closed here; otherwise this process would still hold
  // a write end and the read loop would never see the pipe end.
  in_read.reset();
  out_write.reset();
  // Input is fed from its own thread so that a child writing much before it reads cannot stall
  // both sides.
  std::thread feeder([&input, pipe = in_write.release()] {
    std::string_view rest = input;
    while (!rest.empty()) {
      DWORD written = 0;
      const DWORD chunk = rest.size() > 65536 ? 65536 : static_cast<DWORD>(rest.size());
      // A failed write, such as after the child has closed its input, stops the feeding.
      if (!WriteFile(pipe, rest.data(), chunk, &written, nullptr)) break;
      rest.remove_prefix(written);
    }
    // The end of input is what a child reading to the end waits for.
    CloseHandle(pipe);
  });
  ProgramOutcome outcome;
  char buffer[4096];
  while (true) {
    DWORD n = 0;
    // Reading ends on an error or on zero bytes, which happens once every write end is closed.
    if (!ReadFile(out_read.get(), buffer, sizeof buffer, &n, nullptr) || n == 0) break;
    // Capture stops at 1 MiB, yet reading goes on so the child never blocks on a full pipe; the
    // last chunk can overshoot by up to 4095 bytes.
    if (outcome.output.size() < (1u << 20)) outcome.output.append(buffer, n);
  }
  feeder.join();
  // The exit code is taken only after all output has been drained and the feeder has finished.
  outcome.exit_code = static_cast<int>(process.wait());
  return outcome;
}

}  // namespace bryl::platform
