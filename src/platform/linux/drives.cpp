/*
 * Answers drive and mount questions on Linux: a drive letter never names a remote drive, and a
 * path is a network mount when its filesystem type is one of four named ones.
 */
#include "platform/drives.h"

#include <sys/vfs.h>

namespace bryl::platform {

bool drive_is_remote(char) {
  return false;
}

bool is_network_mount(const std::filesystem::path& path) {
  constexpr long kCifs = 0xFF534D42;
  constexpr long kSmb2 = 0xFE534D42;
  constexpr long kSmb = 0x517B;
  constexpr long kNfs = 0x6969;
  std::filesystem::path p = path;
  // A path that does not exist yet is judged by its nearest existing ancestor.
  while (true) {
    struct statfs info {};
    if (::statfs(p.c_str(), &info) == 0) {
      const long type = static_cast<long>(info.f_type);
      return type == kCifs || type == kSmb2 || type == kSmb || type == kNfs;
    }
    if (!p.has_parent_path() || p.parent_path() == p) return false;
    p = p.parent_path();
  }
}

}  // namespace bryl::platform
