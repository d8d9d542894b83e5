// Mapping an SMB share into a Linux folder as the system carries it out: the mount tables, the
// CIFS tools, and one privileged helper run by pkexec that writes the mount table entry and the
// credentials file and mounts. Windows maps shares itself: the mapping is unsupported there and
// every step answers "This setup is only available on Linux."
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "lib/result.h"

namespace bryl::platform {

inline constexpr const char* kShareCredentialsFile = "/etc/bryl/share.cred";
// The Linux folder a share is mapped at unless the page names another.
inline constexpr const char* kDefaultShareMountPoint = "/mnt/bryl-share";

// The Linux share mapping exists on this system (false on Windows).
bool share_mapping_supported();
// The table of mounts to come back after a restart, and the table of current mounts.
std::filesystem::path persistent_mount_table();
std::filesystem::path current_mount_table();

// Where the tools are; empty paths mean "not installed".
struct ShareTools {
  std::filesystem::path pkexec;
  std::filesystem::path shell;
  bool cifs_installed = false;
};
ShareTools find_share_tools();

// A checked share as the mount goes: the source as the mount table writes it, and the
// credentials, which travel on the helper's standard input only.
struct ShareMount {
  std::string source;
  std::string mount_point;
  std::string username;
  std::string password;
  std::string domain;
};
// Mounts the share for the user running the program, so that it comes back after a restart
// (cifs-utils installed first when missing).
Status mount_share_persistently(const ShareMount& mount);
// Unmounts the folder and takes the program's entry out of the mount table and its
// credentials away.
Status unmount_share(const std::string& mount_point);

}  // namespace bryl::platform
