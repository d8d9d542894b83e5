#include "platform/launcher.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "lib/app_error.h"
#include "platform/os_error_text.h"

extern char** environ;

namespace bryl::platform {

namespace {

// A child nobody waits for stays a zombie until the station ends; a short-lived waiter per start
// reaps it without touching SIGCHLD, which run_program relies on.
void reap_when_it_ends(pid_t pid) {
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

}  // namespace

Result<Launched> launch_program(const LaunchRequest& request) {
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
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned =
      ::posix_spawn(&pid, request.program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return AppError::io(os_error_text(spawned));
  if (request.detached) {
    reap_when_it_ends(pid);
  } else {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  return Launched{static_cast<long>(pid)};
}

}  // namespace bryl::platform
