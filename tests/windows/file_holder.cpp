/*
 * Starts the bryl-hold-file helper with two pipes. The helper's standard input stays open on this
 * side, so the helper keeps the file held until the destructor closes it. The constructor reads
 * the helper's first output line as its answer. kill ends the helper abruptly, and both kill and
 * the destructor wait for it to exit.
 */
#include "windows/file_holder.h"

namespace bryl::test {

FileHolder::FileHolder(const std::filesystem::path& file, const std::wstring& sharing) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE child_in = nullptr, child_out = nullptr, output = nullptr;
  CreatePipe(&child_in, &input_, &inherit, 0);
  CreatePipe(&output, &child_out, &inherit, 0);
  // The test-side pipe ends must not be inherited. Otherwise the child would hold its own input's
  // write end and never see end of input.
  SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(output, HANDLE_FLAG_INHERIT, 0);
  platform::ProcessStart start;
  start.application = BRYL_HOLD_FILE_PATH;
  start.command_line =
      platform::command_line_of({start.application.wstring(), file.wstring(), sharing});
  start.std_input = child_in;
  start.std_output = child_out;
  start.std_error = child_out;
  auto started = platform::create_process(start);
  // Closing the child's ends here makes the child the only writer of the output pipe, so the read
  // loop stops once the child exits.
  CloseHandle(child_in);
  CloseHandle(child_out);
  if (started.ok()) {
    process_ = std::move(started).value();
    // The first line tells whether the file is held; the holder keeps it until input ends.
    char c = 0;
    DWORD n = 0;
    // Reads one byte at a time up to the newline and drops carriage returns, so the answer is
    // exactly the first line.
    while (ReadFile(output, &c, 1, &n, nullptr) && n == 1 && c != '\n') {
      if (c != '\r') answer_ += c;
    }
  } else {
    answer_ = "not started: " + started.error().display();
  }
  CloseHandle(output);
}

void FileHolder::kill() {
  if (!process_.native()) return;
  TerminateProcess(process_.native(), 9);
  process_.wait();
}

FileHolder::~FileHolder() {
  CloseHandle(input_);
  // Closing the input first lets the helper see end of input and exit, so this wait returns.
  if (process_.native()) process_.wait();
}

}  // namespace bryl::test
