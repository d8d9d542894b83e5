/*
 * Decides whether a path lies on a network mount. After conversion to its comparison key, a UNC
 * form counts at once, and a drive-lettered path counts when the system reports its drive as
 * remote.
 */
#include "platform/drives.h"

#include <windows.h>

#include "platform/windows/win32_text.h"
#include "platform/windows_paths.h"

namespace bryl::platform {

bool drive_is_remote(char letter) {
  return GetDriveTypeW(to_wide(drive_root(letter)).c_str()) == DRIVE_REMOTE;
}

bool is_network_mount(const std::filesystem::path& path) {
  const std::string text = from_wide(path.native());
  const std::string key = windows_compare_key(text);
  if (is_unc_text(key)) return true;
  const auto letter = drive_letter_of(key);
  return letter && drive_is_remote(*letter);
}

}  // namespace bryl::platform
