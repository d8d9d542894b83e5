/*
 * Answers system questions for the Windows edition: a fixed OS name and label-printing support, no
 * host name, the IPv4 addresses of each network adapter, and the present USB devices from the
 * SetupAPI device list. USB records become vendor and product ids parsed from their hardware id.
 * Interfaces of composite devices are skipped, and a missing bus number or address becomes zero.
 */
#include "platform/system_info.h"

#include <winsock2.h>
#include <ws2tcpip.h>
// iphlpapi.h needs the socket types first.
#include <iphlpapi.h>

#include <cstdlib>

#include "platform/windows/setupapi_devices.h"
#include "platform/windows/win32_text.h"

namespace bryl::platform {

const char* os_name() {
  return "windows";
}
bool label_printing_supported() {
  return true;
}

std::optional<std::string> host_name() {
  // COMPUTERNAME always names a Windows PC; the Windows edition asks nothing more.
  return std::nullopt;
}

std::vector<InterfaceAddress> list_ipv4_addresses() {
  std::vector<InterfaceAddress> out;
  ULONG size = 16 * 1024;
  std::vector<unsigned char> buffer;
  ULONG rc = ERROR_BUFFER_OVERFLOW;
  // On overflow GetAdaptersAddresses writes the size it needs into size, so the buffer grows to
  // that size and the call is tried again, at most four times; any other failure yields an empty
  // list.
  for (int attempt = 0; attempt < 4 && rc == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer.resize(size);
    rc = GetAdaptersAddresses(
        AF_INET, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
        nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
  }
  if (rc != NO_ERROR) return out;
  for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter;
       adapter = adapter->Next) {
    const std::string name = adapter->FriendlyName ? from_wide(adapter->FriendlyName) : "";
    for (auto* unicast = adapter->FirstUnicastAddress; unicast; unicast = unicast->Next) {
      const auto* address = unicast->Address.lpSockaddr;
      // Only IPv4 unicast addresses are listed, each paired with its adapter's friendly name; an
      // address that cannot be formatted is skipped.
      if (!address || address->sa_family != AF_INET) continue;
      char text[INET_ADDRSTRLEN] = {};
      const auto* sin = reinterpret_cast<const sockaddr_in*>(address);
      if (!inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text)) continue;
      out.push_back({name, text});
    }
  }
  return out;
}

std::string usb_error_text(int code) {
  return win32_error_text(static_cast<DWORD>(code));
}

namespace {

// "USB\VID_0403&PID_6001&REV_0600" gives 0x0403 and 0x6001.
bool vendor_and_product(const std::string& hardware_id, UsbDevice& device) {
  const auto vid = hardware_id.find("VID_");
  const auto pid = hardware_id.find("PID_");
  if (vid == std::string::npos || pid == std::string::npos) return false;
  char* end = nullptr;
  // substr stops at the end of the string, so an id cut short yields fewer than four characters
  // and is refused by the size check below.
  const std::string vid_text = hardware_id.substr(vid + 4, 4);
  const std::string pid_text = hardware_id.substr(pid + 4, 4);
  // strtoul must consume all four characters as hexadecimal: for "VID_04G3", end stops at "G" and
  // the id is refused.
  const unsigned long v = std::strtoul(vid_text.c_str(), &end, 16);
  if (vid_text.size() != 4 || *end) return false;
  const unsigned long p = std::strtoul(pid_text.c_str(), &end, 16);
  if (pid_text.size() != 4 || *end) return false;
  device.vendor_id = static_cast<std::uint16_t>(v);
  device.product_id = static_cast<std::uint16_t>(p);
  return true;
}

}  // namespace

Result<std::vector<UsbDevice>> list_usb_devices() {
  std::vector<DeviceRecord> records;
  if (!list_present_devices(L"USB", nullptr, records)) {
    return AppError::usb(win32_error_text(GetLastError()));
  }
  std::vector<UsbDevice> devices;
  for (const auto& record : records) {
    UsbDevice device;
    // Interfaces of composite devices ("...&MI_00") are parts of a device already listed.
    if (!record.hardware_id || record.hardware_id->find("&MI_") != std::string::npos ||
        !vendor_and_product(*record.hardware_id, device)) {
      continue;
    }
    // The cast keeps only the low byte, so a value above 255 wraps.
    device.bus_number = static_cast<std::uint8_t>(record.bus_number.value_or(0));
    device.address = static_cast<std::uint8_t>(record.address.value_or(0));
    device.manufacturer = record.manufacturer;
    device.product = record.description;
    devices.push_back(std::move(device));
  }
  return devices;
}

}  // namespace bryl::platform
