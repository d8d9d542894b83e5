/*
 * Provides process helpers on Linux: the process id, a host name hash, a liveness check and a PATH
 * search. It also provides run_program, which spawns a command, feeds it input on a pipe and
 * collects its combined output and exit code.
 */
#include "platform/process.h"
#include "platform/os_error_text.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

extern char** environ;

namespace bryl::platform {

long current_process_id() {
  return static_cast<long>(::getpid());
}

unsigned long machine_tag() {
  char name[256] = {};
  // Leaving the last byte zero keeps the name terminated even if gethostname truncates it; a
  // failed call gives tag 0.
  if (::gethostname(name, sizeof name - 1) != 0) return 0;
  std::uint32_t hash = 2166136261u;
  // Computes a 32-bit multiply-xor hash of the host name bytes, so the same host name always gives
  // the same tag.
  for (const char* c = name; *c; ++c) hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
  return hash;
}

bool process_is_running(long pid) {
  // Non-positive ids would address process groups in kill, so they are answered as running without
  // a check.
  if (pid <= 0) return true;
  // Signal 0 only checks that the process exists; an error such as EPERM still means the process
  // exists, so only ESRCH counts as gone.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

std::optional<std::filesystem::path> find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  // A name containing a slash is a path, not something to search for.
  if (!path || name.empty() || name.find('/') != std::string::npos) return std::nullopt;
  std::string folders(path);
  std::size_t start = 0;
  // The <= makes the folder after the last colon count too; empty entries are skipped.
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = folders.substr(start, end - start);
    if (!folder.empty()) {
      std::filesystem::path candidate = std::filesystem::path(folder) / name;
      std::error_code ec;
      if (std::filesystem::is_regular_file(candidate, ec) &&
          ::access(candidate.c_str(), X_OK) == 0) {
        return candidate;
      }
    }
    start = end + 1;
  }
  return std::nullopt;
}

Result<ProgramOutcome> run_program(const std::vector<std::string>& argv, const std::string& input) {
  if (argv.empty()) return AppError::message("No program to run");
  int in_pipe[2], out_pipe[2];
  // O_CLOEXEC keeps every pipe end out of the child, except where the dup2 actions place copies on
  // descriptors 0, 1 and 2.
  if (::pipe2(in_pipe, O_CLOEXEC) != 0) return AppError::io(os_error_text(errno));
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
    const int err = errno;
    ::close(in_pipe[0]);
    ::close(in_pipe[1]);
    return AppError::io(os_error_text(err));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  // Standard error goes to the same pipe as standard output, so output holds both, interleaved.
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 2);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn does not search PATH, so argv[0] must be a path to the program.
  const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  // The parent has already closed the child's pipe ends, so the reads below see end of file once
  // the child exits.
  if (spawned != 0) {
    ::close(in_pipe[1]);
    ::close(out_pipe[0]);
    return AppError::io(os_error_text(spawned));
  }
  // A child that stops reading must not make the write end the process.
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &old);
  std::size_t written = 0;
  while (written < input.size()) {
    ssize_t n = ::write(in_pipe[1], input.data() + written, input.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      // A write error stops feeding input, but the output is still read to the end.
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  ::close(in_pipe[1]);
  ::sigaction(SIGPIPE, &old, nullptr);
  ProgramOutcome outcome;
  char buffer[4096];
  while (true) {
    ssize_t n = ::read(out_pipe[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Appends only while less than 1 MiB is stored, so the result can exceed that by at most one
    // chunk; later output is read and dropped so the child never blocks on a full pipe.
    if (outcome.output.size() < (1u << 20)) outcome.output.append(buffer, static_cast<size_t>(n));
  }
  ::close(out_pipe[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal reports -1.
  outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

}  // namespace bryl::platform
