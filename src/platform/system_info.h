// What the operating system says about this machine: its platform, its host name, its network
// addresses and its USB devices.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/result.h"

namespace bryl::platform {

// "linux" or "windows", and whether the label-printing program can run here.
const char* os_name();
bool label_printing_supported();

// The name the system gives this machine, as it gives it; none where that name is not asked for
// (the Windows edition names a PC by its variables alone) or cannot be had.
std::optional<std::string> host_name();

struct InterfaceAddress {
  std::string name;
  std::string ipv4;
};
// Every IPv4 address of every interface, in the system's order; empty when listing fails.
std::vector<InterfaceAddress> list_ipv4_addresses();

struct UsbDevice {
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  std::uint8_t bus_number = 0;
  std::uint8_t address = 0;
  std::optional<std::string> manufacturer;
  std::optional<std::string> product;
};
// Fails with AppError::Usb carrying the library's text.
Result<std::vector<UsbDevice>> list_usb_devices();

// The text of a USB library error code.
std::string usb_error_text(int code);

}  // namespace bryl::platform
