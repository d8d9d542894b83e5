// What the share mapping needs to know of the system: whether it exists here, the user it maps
// for, and where the mount tables are.
#pragma once

#include <cstdint>
#include <filesystem>

namespace bryl::platform {

// The Linux share mapping exists on this system (false on Windows).
bool share_mapping_supported();
std::uint32_t current_user_id();
std::uint32_t current_group_id();
// The table of mounts to come back after a restart, and the table of current mounts.
std::filesystem::path persistent_mount_table();
std::filesystem::path current_mount_table();

}  // namespace bryl::platform
