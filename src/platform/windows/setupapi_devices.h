// The device properties that SetupAPI keeps for the present devices of one enumerator or class.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace bryl::platform {

struct DeviceRecord {
  std::string instance_id;  // "USB\VID_0403&PID_6001\A50285BI"
  std::optional<std::string> hardware_id;
  std::optional<std::string> manufacturer;
  std::optional<std::string> description;
  std::optional<std::string> friendly_name;
  std::optional<DWORD> bus_number;
  std::optional<DWORD> address;
  std::optional<std::string> port_name;  // "COM3", from the device's own registry key
};

// `enumerator` such as L"USB", or none; `class_guid` such as GUID_DEVCLASS_PORTS, or none.
// False when the device list cannot be had.
bool list_present_devices(const wchar_t* enumerator, const GUID* class_guid,
                          std::vector<DeviceRecord>& out);

}  // namespace bryl::platform
