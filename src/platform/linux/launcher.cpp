/*
 * Starts external programs with posix_spawn. It either waits for the child or, when detached,
 * hands it to a Reaper thread that collects it later so it does not linger as a zombie. The Reaper
 * thread starts on the first detached launch and is stopped and joined when the launcher is
 * destroyed.
 */
#include "platform/launcher.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "lib/app_error.h"
#include "platform/os_error_text.h"
#include "platform/thread.h"

extern char** environ;

namespace bryl::platform {

// Polls its children without blocking, so that stopping it never waits for a program; SIGCHLD
// is left alone, since run_program relies on it.
struct ProgramLauncher::Reaper {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<pid_t> running;
  bool stopping = false;
  std::thread thread;

  // Starts the polling thread on the first watched child; the notify wakes a thread that sleeps
  // while the list is empty.
  void watch(pid_t pid) {
    std::lock_guard lock(mutex);
    running.push_back(pid);
    if (!thread.joinable()) thread = std::thread([this] { collect(); });
    changed.notify_one();
  }

  void collect() {
    name_current_thread("program-reaper");
    std::unique_lock lock(mutex);
    while (!stopping) {
      std::erase_if(running, [](pid_t pid) {
        int status = 0;
        const pid_t got = ::waitpid(pid, &status, WNOHANG);
        // A pid leaves the list once waitpid has collected it or reports an error other than
        // EINTR, such as the child no longer existing.
        return got == pid || (got < 0 && errno != EINTR);
      });
      if (running.empty()) {
        changed.wait(lock, [this] { return stopping || !running.empty(); });
      } else {
        // While children remain, checks again every 200 ms; only stopping cuts the wait short.
        changed.wait_for(lock, std::chrono::milliseconds(200), [this] { return stopping; });
      }
    }
  }

  // Setting stopping under the lock before notifying means the thread cannot miss the wake-up
  // between its check and its wait.
  ~Reaper() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    changed.notify_all();
    if (thread.joinable()) thread.join();
  }
};

ProgramLauncher::ProgramLauncher() : reaper_(std::make_unique<Reaper>()) {}

ProgramLauncher::~ProgramLauncher() = default;

Result<Launched> ProgramLauncher::launch(const LaunchRequest& request) {
  // An empty program is reported as if the file did not exist.
  if (request.program.empty()) return AppError::io(os_error_text(ENOENT));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Nothing of the station's own (its window, its sockets) is handed to a program that may
  // outlive it.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (request.working_folder) {
    posix_spawn_file_actions_addchdir_np(&actions, request.working_folder->c_str());
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Its own session, so the station's terminal signals do not reach it.
  if (request.detached) posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(request.program.c_str()));
  for (const auto& argument : request.arguments)
    argv.push_back(const_cast<char*>(argument.text.c_str()));
  // argv[0] is the program path itself, and the array ends with the null pointer exec requires.
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned =
      ::posix_spawn(&pid, request.program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number directly instead of setting errno.
  if (spawned != 0) return AppError::io(os_error_text(spawned));
  if (request.detached) {
    reaper_->watch(pid);
  } else {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  return Launched{static_cast<long>(pid)};
}

}  // namespace bryl::platform
