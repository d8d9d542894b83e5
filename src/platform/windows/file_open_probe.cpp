#include "platform/file_open_probe.h"

#include <windows.h>

namespace bryl::platform {

bool can_open_for_writing(const std::filesystem::path& path) {
  // Write access is refused while another program holds the file without write sharing (a
  // spreadsheet that has it open); our own sharing is wide so that we never block them.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

}  // namespace bryl::platform
