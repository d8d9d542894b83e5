// A scripted system for the Linux set-up commands of the test program: user, group, adapters and
// programs come from a JSON script, and every privileged command line is recorded instead of run.
#pragma once

#include <filesystem>

#include "services/scanner/linux_setup.h"

namespace bryl::test {

// The script is read again for every command, so a test may change it between steps. Its keys:
// "user", "group" {name, gid, members}, "process_groups" (gids), "adapters" (as the network
// status lists them), "programs" (name -> path; others are not found), "netplan_file",
// "answers" (program name -> {exit_code, output}; exit 0 and no output when absent) and "calls"
// (a file that gets one JSON line {"argv": [...]} per command line; the netplan text staged for
// install comes along as "staged").
//
// A command line that is answered with exit code 0 takes effect as the real one would: install
// copies the staged file to the netplan file, rm removes it, usermod lists the user in the
// group (in the script).
SetupSystem scripted_setup(const std::filesystem::path& script);

}  // namespace bryl::test
