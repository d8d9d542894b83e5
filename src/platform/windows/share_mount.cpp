#include "platform/share_mount.h"

#include "lib/app_error.h"
#include "platform/linux_setup.h"

namespace bryl::platform {

// Windows maps shares itself (Explorer, "net use"); the program only reads the drive letters.
bool share_mapping_supported() {
  return false;
}
std::filesystem::path persistent_mount_table() {
  return {};
}
std::filesystem::path current_mount_table() {
  return {};
}
ShareTools find_share_tools() {
  return {};
}
Status mount_share_persistently(const ShareMount&) {
  return AppError::message(kLinuxOnlySetupText);
}
Status unmount_share(const std::string&) {
  return AppError::message(kLinuxOnlySetupText);
}

}  // namespace bryl::platform
