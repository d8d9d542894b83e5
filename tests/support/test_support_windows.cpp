// The Windows side of the test helpers: temporary folders, environment and child processes
// through the Win32 calls.
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "platform/program_path.h"
#include "platform/windows/create_process.h"
#include "platform/windows/win32_text.h"
#include "support/test_support.h"

namespace bryl::test {

namespace fs = std::filesystem;

namespace {

// A nullopt value deletes the variable; name and value are converted to UTF-16 for the wide Win32
// call.
void set_env(const std::string& name, const std::optional<std::string>& value) {
  const std::wstring wide_name = platform::to_wide(name);
  if (value) {
    SetEnvironmentVariableW(wide_name.c_str(), platform::to_wide(*value).c_str());
  } else {
    SetEnvironmentVariableW(wide_name.c_str(), nullptr);
  }
}

}  // namespace

TempDir::TempDir() {
  std::random_device seed;
  // Up to 16 random names are tried. create_directory returns false when the name already exists,
  // so a collision simply moves on to the next attempt.
  for (int attempt = 0; attempt < 16; ++attempt) {
    const fs::path candidate = fs::temp_directory_path() / ("bryl-test-" + std::to_string(seed()));
    std::error_code ec;
    if (fs::create_directory(candidate, ec)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("no temporary folder could be made");
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  // The previous value is read before the change, so the destructor can hand it back to set_env,
  // which removes the variable again if it had no value.
  old_ = platform::env_bytes(name_.c_str());
  set_env(name_, value);
}

ScopedEnv::~ScopedEnv() {
  set_env(name_, old_);
}

void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

ProcessResult run_process(const std::vector<std::string>& argv,
                          const std::map<std::string, std::string>& env, const fs::path& input,
                          const fs::path& error_output) {
  // The child inherits this process's environment, changed for the call only.
  std::vector<std::unique_ptr<ScopedEnv>> changed;
  // Each change is held by a ScopedEnv until the function returns, so the child inherits the
  // changed environment and this process gets its own back afterwards, even when an exception is
  // thrown.
  for (const auto& [k, v] : env) {
    changed.push_back(
        std::make_unique<ScopedEnv>(k, v.empty() ? std::nullopt : std::optional<std::string>(v)));
  }
  // With bInheritHandle set to TRUE, the pipe and file handles made with these attributes can be
  // passed to the child.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) throw std::runtime_error("pipe failed");
  // Only the write end is meant for the child; an inherited read end would stay open in it.
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  // The NUL device stands in for standard input and standard error when no file is given, so the
  // child always receives valid handles.
  HANDLE nothing =
      CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherit, OPEN_EXISTING, 0, nullptr);
  HANDLE in = input.empty() ? nothing
                            : CreateFileW(input.wstring().c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          &inherit, OPEN_EXISTING, 0, nullptr);
  HANDLE err = error_output.empty()
                   ? nothing
                   : CreateFileW(error_output.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                 &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Every handle opened so far is closed before throwing; the NUL handle is skipped in the first
  // two checks, so it is not closed twice.
  if (in == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) {
    if (in != INVALID_HANDLE_VALUE && in != nothing) CloseHandle(in);
    if (err != INVALID_HANDLE_VALUE && err != nothing) CloseHandle(err);
    CloseHandle(nothing);
    CloseHandle(read_end);
    CloseHandle(write_end);
    throw std::runtime_error("the input or error file could not be opened");
  }
  std::vector<std::wstring> wide;
  for (const auto& a : argv) wide.push_back(platform::to_wide(a));
  platform::ProcessStart start;
  start.application = fs::path(wide.at(0));
  start.command_line = platform::command_line_of(wide);
  start.std_input = in;
  start.std_output = write_end;
  start.std_error = err;
  auto process = platform::create_process(start);
  // This process's write end is closed right after the start, so ReadFile reports end of pipe once
  // the child closes its own copy, which ends the read loop.
  CloseHandle(write_end);
  if (in != nothing) CloseHandle(in);
  if (err != nothing) CloseHandle(err);
  CloseHandle(nothing);
  ProcessResult result;
  if (!process.ok()) {
    CloseHandle(read_end);
    // 127 matches the code the POSIX side returns when exec fails.
    result.exit_code = 127;
    return result;
  }
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(read_end, buffer, sizeof buffer, &n, nullptr) && n > 0) {
    result.out.append(buffer, n);
  }
  CloseHandle(read_end);
  // The exit code is waited for only after the pipe is drained; a child writing more than the pipe
  // holds would otherwise block, and the wait would never end.
  result.exit_code = static_cast<int>(process.value().wait());
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    // CR is stripped from CRLF endings so the lines compare the same as on the POSIX side.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    result.lines.push_back(line);
  }
  return result;
}

ProcessResult run_invoke(const fs::path& program_dir, const std::string& name,
                         const std::optional<std::string>& args_json,
                         std::map<std::string, std::string> env) {
  fs::create_directories(program_dir);
  const fs::path fake_program = program_dir / "bryl";
  if (!fs::exists(fake_program)) write_file(fake_program, "");
  // As on the POSIX side, an APPIMAGE already given in env wins over the placeholder program file.
  env.emplace("APPIMAGE", fake_program.string());
  std::vector<std::string> argv = {BRYL_INVOKE_PATH, name};
  if (args_json) argv.push_back(*args_json);
  return run_process(argv, env);
}

}  // namespace bryl::test
