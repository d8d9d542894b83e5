// The privileged helper behind the share mapping: its fixed script and the command lines that
// run it through pkexec. Every value reaches the script as a positional argument.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/share_mount.h"

namespace bryl::platform {

// One run of the privileged helper: the program and its arguments, and its standard input.
struct PrivilegedCall {
  std::vector<std::string> argv;
  std::string input;
};
PrivilegedCall build_map_call(const ShareMount& mount, const ShareTools& tools, std::uint32_t uid,
                              std::uint32_t gid);
PrivilegedCall build_unmap_call(const std::string& mount_point, const ShareTools& tools);
const std::string& share_helper_script();

}  // namespace bryl::platform
