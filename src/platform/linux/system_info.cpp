/*
 * Answers the platform queries on Linux: the platform name, the host name from gethostname, the
 * IPv4 addresses from getifaddrs, and the USB devices through a libusb context opened and closed
 * within each listing. Each USB device is read in turn for its ids, bus and address, and for its
 * manufacturer and product strings when it can be opened. A libusb failure becomes an
 * AppError::usb carrying usb_error_text.
 */
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <libusb-1.0/libusb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <climits>

#include "lib/text.h"
#include "platform/system_info.h"

namespace bryl::platform {

const char* os_name() {
  return "linux";
}

std::optional<std::string> host_name() {
  char name[HOST_NAME_MAX + 1] = {};
  // One byte is kept back, so that even a name cut to the buffer stays terminated.
  if (gethostname(name, sizeof name - 1) != 0) return std::nullopt;
  return std::string(name);
}

std::vector<InterfaceAddress> list_ipv4_addresses() {
  std::vector<InterfaceAddress> out;
  ifaddrs* list = nullptr;
  // When getifaddrs fails nothing was allocated, so nothing needs freeing and the result is empty.
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    // Interfaces without an address, and non-IPv4 entries, are skipped; an interface with several
    // IPv4 addresses appears once per address.
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* sin = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
    if (!inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text)) continue;
    // An unnamed interface gets an empty name rather than a null string.
    out.push_back({it->ifa_name ? it->ifa_name : "", text});
  }
  freeifaddrs(list);
  return out;
}

std::string usb_error_text(int code) {
  // libusb answers "**UNKNOWN**" for a code it does not know; its own catch-all reads better.
  const bool known = code <= LIBUSB_ERROR_IO && code >= LIBUSB_ERROR_NOT_SUPPORTED;
  return libusb_strerror(known ? code : LIBUSB_ERROR_OTHER);
}

namespace {

std::optional<std::string> read_string(libusb_device_handle* handle, std::uint8_t index) {
  // Index 0 means the device offers no such string, so no request is made.
  if (index == 0) return std::nullopt;
  unsigned char buffer[255];
  int n = libusb_get_string_descriptor_ascii(handle, index, buffer, sizeof buffer);
  if (n < 0) return std::nullopt;
  std::string text(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
  // A string that is_valid_utf8 rejects counts as absent rather than being passed on.
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

}  // namespace

Result<std::vector<UsbDevice>> list_usb_devices() {
  libusb_context* ctx = nullptr;
  if (int rc = libusb_init(&ctx); rc < 0) return AppError::usb(usb_error_text(rc));
  libusb_device** list = nullptr;
  ssize_t count = libusb_get_device_list(ctx, &list);
  if (count < 0) {
    libusb_exit(ctx);
    return AppError::usb(usb_error_text(static_cast<int>(count)));
  }
  std::vector<UsbDevice> devices;
  std::optional<AppError> failure;
  for (ssize_t i = 0; i < count; ++i) {
    libusb_device* device = list[i];
    libusb_device_descriptor descriptor{};
    // One unreadable descriptor ends the whole listing: the devices gathered so far are dropped,
    // and the error is returned after the list and context are released.
    if (int rc = libusb_get_device_descriptor(device, &descriptor); rc < 0) {
      failure = AppError::usb(usb_error_text(rc));
      break;
    }
    UsbDevice info;
    info.vendor_id = descriptor.idVendor;
    info.product_id = descriptor.idProduct;
    libusb_device_handle* handle = nullptr;
    // A device that cannot be opened is still listed with its ids, bus and address, only without
    // strings.
    if (libusb_open(device, &handle) == 0) {
      info.manufacturer = read_string(handle, descriptor.iManufacturer);
      info.product = read_string(handle, descriptor.iProduct);
    }
    info.bus_number = libusb_get_bus_number(device);
    info.address = libusb_get_device_address(device);
    devices.push_back(std::move(info));
    if (handle) libusb_close(handle);
  }
  // The 1 drops the library's reference on each listed device, so no device pointer from the list
  // may be used afterwards.
  libusb_free_device_list(list, 1);
  libusb_exit(ctx);
  if (failure) return std::move(*failure);
  return devices;
}

}  // namespace bryl::platform
