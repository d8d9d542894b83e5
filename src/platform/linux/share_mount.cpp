#include "platform/share_mount.h"

#include <unistd.h>

namespace bryl::platform {

bool share_mapping_supported() {
  return true;
}
std::uint32_t current_user_id() {
  return static_cast<std::uint32_t>(::getuid());
}
std::uint32_t current_group_id() {
  return static_cast<std::uint32_t>(::getgid());
}
std::filesystem::path persistent_mount_table() {
  return "/etc/fstab";
}
std::filesystem::path current_mount_table() {
  return "/proc/self/mountinfo";
}

}  // namespace bryl::platform
