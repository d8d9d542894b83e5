// Whether a folder lies on another machine: the type of a drive letter on Windows, the file
// system of a mount (CIFS, SMB, NFS) on Linux.
#pragma once

#include <filesystem>

namespace bryl::platform {

// The drive "X:\" is a remote (network) drive. Linux has no drive letters: always false.
bool drive_is_remote(char letter);

// The path, or the nearest part of it that exists, lies on a network file system.
bool is_network_mount(const std::filesystem::path& path);

}  // namespace bryl::platform
