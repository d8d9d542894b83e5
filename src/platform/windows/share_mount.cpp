#include "platform/share_mount.h"

namespace bryl::platform {

// Windows maps shares itself (Explorer, "net use"); the program only reads the drive letters.
bool share_mapping_supported() {
  return false;
}
std::uint32_t current_user_id() {
  return 0;
}
std::uint32_t current_group_id() {
  return 0;
}
std::filesystem::path persistent_mount_table() {
  return {};
}
std::filesystem::path current_mount_table() {
  return {};
}

}  // namespace bryl::platform
