/*
 * Reports whether a serial port can be opened right now: it opens the device form of the name
 * exclusively for reading and writing, then closes it at once.
 */
#include "platform/serial_probe.h"

#include "platform/windows/win32_text.h"

namespace bryl::platform {

bool serial_port_opens(const std::string& name) {
  if (name.empty()) return false;
  const std::wstring path =
      name.rfind("\\\\.\\", 0) == 0 ? to_wide(name) : L"\\\\.\\" + to_wide(name);
  HANDLE port = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            0, nullptr);
  if (port == INVALID_HANDLE_VALUE) return false;
  CloseHandle(port);
  return true;
}

}  // namespace bryl::platform
