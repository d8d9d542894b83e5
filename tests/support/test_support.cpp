/*
 * POSIX side of the test helpers: temporary folders made with mkdtemp, environment overrides that
 * a destructor undoes, whole-file reads and writes, and child processes started with fork and
 * execv whose standard output comes back through a pipe. run_invoke builds on run_process: it
 * points APPIMAGE at a placeholder program file inside the given folder and then starts the
 * command driver.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace bryl::test {

// Each thread of the process has one entry under /proc/self/task, so the entry count is the thread
// count; this works on Linux only.
std::size_t thread_count() {
  return static_cast<std::size_t>(
      std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                    std::filesystem::directory_iterator()));
}

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "bryl-test-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in place and creates the folder, which is why the
  // string's own buffer is passed to it.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of a destructor.
  fs::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  // The old value is read before anything changes, so the destructor can restore it; a variable
  // that was absent is removed again at scope end.
  if (const char* old = std::getenv(name_.c_str())) old_ = old;
  if (value) {
    setenv(name_.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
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
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  // In the child, every redirection is set up before exec, and any failure exits with 127, which
  // the parent then sees as the exit code.
  if (pid == 0) {
    if (!input.empty()) {
      const int in = open(input.c_str(), O_RDONLY);
      if (in < 0) _exit(127);
      dup2(in, STDIN_FILENO);
      close(in);
    }
    if (!error_output.empty()) {
      const int err = open(error_output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (err < 0) _exit(127);
      dup2(err, STDERR_FILENO);
      close(err);
    }
    dup2(pipe_fds[1], STDOUT_FILENO);
    close(pipe_fds[0]);
    // Both pipe ends are closed once stdout holds the write end; a stray copy of the write end
    // would keep the parent's read from ever reaching end of file.
    close(pipe_fds[1]);
    for (const auto& [k, v] : env) {
      if (v.empty()) {
        unsetenv(k.c_str());
      } else {
        setenv(k.c_str(), v.c_str(), 1);
      }
    }
    std::vector<char*> args;
    // execv needs a null-terminated char* array and does not search PATH, so argv[0] must be a
    // path to the program.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  // The parent closes its copy of the write end, so read returns 0 once the child exits and the
  // loop ends.
  close(pipe_fds[1]);
  ProcessResult result;
  std::array<char, 4096> buffer;
  ssize_t n;
  while ((n = read(pipe_fds[0], buffer.data(), buffer.size())) > 0) {
    result.out.append(buffer.data(), static_cast<std::size_t>(n));
  }
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status and is reported as -1.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) result.lines.push_back(line);
  return result;
}

ProcessResult run_invoke(const fs::path& program_dir, const std::string& name,
                         const std::optional<std::string>& args_json,
                         std::map<std::string, std::string> env) {
  fs::create_directories(program_dir);
  const fs::path fake_program = program_dir / "bryl";
  if (!fs::exists(fake_program)) write_file(fake_program, "");
  // emplace leaves an APPIMAGE already given in env unchanged; otherwise the driver is pointed at
  // the empty placeholder file, whose folder becomes the program folder.
  env.emplace("APPIMAGE", fake_program.string());
  std::vector<std::string> argv = {BRYL_INVOKE_PATH, name};
  if (args_json) argv.push_back(*args_json);
  return run_process(argv, env);
}

}  // namespace bryl::test
