#include "platform/replace_script.h"
#include "platform/os_error_text.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace bryl::platform {

namespace {

// Fixed text: every path arrives as an argument, never as part of the script. When a move fails
// the program that was running is started again, so the station is never left without one.
constexpr const char* kScript = R"(#!/bin/sh
# Swaps the program file once the program has ended.
# $1 target, $2 new file, $3 archived file, $4 file to start, $5 id of the program to wait for.
target=$1
new_file=$2
archived=$3
start_file=$4
waited_pid=$5
error_file="$(dirname -- "$0")/update_error.txt"

restart() {
  "$1" </dev/null >/dev/null 2>&1 &
}

sleep 1
tries=0
while kill -0 "$waited_pid" 2>/dev/null && [ "$tries" -lt 60 ]; do
  sleep 0.5
  tries=$((tries + 1))
done

if [ -e "$archived" ] || [ -L "$archived" ]; then rm -f -- "$archived"; fi
if ! mv -f -- "$target" "$archived"; then
  echo "Failed to archive old exe" >> "$error_file"
  restart "$target"
  exit 1
fi
if ! mv -f -- "$new_file" "$target"; then
  echo "Failed to install new exe" >> "$error_file"
  if mv -f -- "$archived" "$target"; then
    restart "$target"
  else
    echo "Failed to restore old exe" >> "$error_file"
  fi
  exit 1
fi
restart "$start_file"
rm -f -- "$0"
)";

}  // namespace

std::string replace_script_file_name() {
  return "_bryl_apply_update.sh";
}

Result<std::string> replace_script_for(const ReplacePaths&) {
  return std::string(kScript);
}

Status start_replace_script(const std::filesystem::path& script, const ReplacePaths& paths) {
  std::vector<std::string> argv = {"/bin/sh",
                                   script.string(),
                                   paths.target.string(),
                                   paths.new_file.string(),
                                   paths.archived_file.string(),
                                   paths.start_file.string(),
                                   std::to_string(::getpid())};
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // Sockets and files of the program must not stay open in the script and the new program.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    return AppError::message("Failed to start update script: " + os_error_text(rc));
  }
  return ok_status();
}

}  // namespace bryl::platform
