// Starting a program with CreateProcessW: the command line built from an argument vector with the
// quoting the C runtime's parser undoes, and the handle of the started process.
#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lib/result.h"

namespace bryl::platform {

// One argument as the C runtime (and CommandLineToArgvW) reads it back: quoted when it holds a
// blank, a tab or a quote or is empty, with backslashes doubled only before a quote.
std::wstring quote_argument(std::wstring_view argument);
// The arguments quoted and joined by blanks.
std::wstring command_line_of(const std::vector<std::wstring>& argv);

struct ProcessStart {
  // The program to run; empty lets CreateProcessW take the first word of the command line.
  std::filesystem::path application;
  std::wstring command_line;
  DWORD creation_flags = 0;
  std::optional<std::filesystem::path> working_folder;
  // Standard handles for the child (inherited); none leaves the child without redirection.
  HANDLE std_input = nullptr;
  HANDLE std_output = nullptr;
  HANDLE std_error = nullptr;
};

// An owned process handle, closed when destroyed.
class ProcessHandle {
 public:
  ProcessHandle() = default;
  ProcessHandle(HANDLE process, DWORD id) : process_(process), id_(id) {}
  ProcessHandle(ProcessHandle&& other) noexcept;
  ProcessHandle& operator=(ProcessHandle&& other) noexcept;
  ProcessHandle(const ProcessHandle&) = delete;
  ProcessHandle& operator=(const ProcessHandle&) = delete;
  ~ProcessHandle();

  DWORD id() const { return id_; }
  HANDLE native() const { return process_; }
  // Waits for the end and returns the exit code.
  DWORD wait() const;

 private:
  HANDLE process_ = nullptr;
  DWORD id_ = 0;
};

// Fails with the system's text when the program cannot be started. Only the standard handles
// given are inherited.
Result<ProcessHandle> create_process(const ProcessStart& start);

}  // namespace bryl::platform
