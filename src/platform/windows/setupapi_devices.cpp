/*
 * Reads every device in a SetupAPI device set, narrowed by enumerator or class, into DeviceRecord
 * entries. Each record holds the device's instance id, its text and number registry properties,
 * and the PortName value from the device's own registry key. Every property is optional: a failed
 * or wrongly typed read leaves that one field empty and does not fail the list.
 */
#include "platform/windows/setupapi_devices.h"

#include <setupapi.h>

#include "platform/windows/win32_text.h"

namespace bryl::platform {

namespace {

std::optional<std::string> text_property(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
  wchar_t buffer[512] = {};
  DWORD type = 0;
  // The size passed is two bytes short of the buffer, so the zeroed last wchar_t stays a
  // terminator even when the value fills the room; a longer value makes the call fail and the
  // field stays empty.
  if (!SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type,
                                         reinterpret_cast<BYTE*>(buffer), sizeof buffer - 2,
                                         nullptr) ||
      (type != REG_SZ && type != REG_MULTI_SZ)) {
    return std::nullopt;
  }
  // A multi-string's first entry is the most specific one.
  std::string text = from_wide(buffer);
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<DWORD> number_property(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
  DWORD value = 0;
  DWORD type = 0;
  if (!SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type,
                                         reinterpret_cast<BYTE*>(&value), sizeof value, nullptr) ||
      type != REG_DWORD) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::string> port_name(HDEVINFO set, SP_DEVINFO_DATA& device) {
  HKEY key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
  if (key == INVALID_HANDLE_VALUE) return std::nullopt;
  wchar_t buffer[64] = {};
  // Again two bytes short, so a PortName that fills the buffer still keeps a terminating null.
  DWORD size = sizeof buffer - 2;
  DWORD type = 0;
  const LONG rc =
      RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  // An empty name counts as no name.
  if (rc != ERROR_SUCCESS || type != REG_SZ || !buffer[0]) return std::nullopt;
  return from_wide(buffer);
}

}  // namespace

bool list_present_devices(const wchar_t* enumerator, const GUID* class_guid,
                          std::vector<DeviceRecord>& out) {
  DWORD flags = DIGCF_PRESENT;
  // With no class the set takes devices of every class, narrowed only by the enumerator when one
  // is given.
  if (!class_guid) flags |= DIGCF_ALLCLASSES;
  HDEVINFO set = SetupDiGetClassDevsW(class_guid, enumerator, nullptr, flags);
  if (set == INVALID_HANDLE_VALUE) return false;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &device); ++i) {
    DeviceRecord record;
    wchar_t id[512] = {};
    // If the id cannot be read, instance_id stays empty but the record is still kept.
    if (SetupDiGetDeviceInstanceIdW(set, &device, id, 511, nullptr))
      record.instance_id = from_wide(id);
    record.hardware_id = text_property(set, device, SPDRP_HARDWAREID);
    record.manufacturer = text_property(set, device, SPDRP_MFG);
    record.description = text_property(set, device, SPDRP_DEVICEDESC);
    record.friendly_name = text_property(set, device, SPDRP_FRIENDLYNAME);
    record.bus_number = number_property(set, device, SPDRP_BUSNUMBER);
    record.address = number_property(set, device, SPDRP_ADDRESS);
    record.port_name = port_name(set, device);
    out.push_back(std::move(record));
  }
  SetupDiDestroyDeviceInfoList(set);
  return true;
}

}  // namespace bryl::platform
