// The application's own commands: version, platform facts, network addresses, USB devices and
// the orderly end of the process.
#pragma once

#include <asio/awaitable.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_table.h"
#include "lib/app_version.h"

namespace bryl {

// Filled from the platform's OS name and whether label printing is supported.
struct PlatformInfo {
  std::string os;
  bool bartender_supported = false;
};
// Pairs each member with the JSON key the page sees. The keys keep the member names as written.
template <>
struct RecordTraits<PlatformInfo> {
  using T = PlatformInfo;
  static constexpr const char* name = "PlatformInfo";
  static constexpr auto fields = std::make_tuple(
      required_field("os", &T::os), required_field("bartender_supported", &T::bartender_supported));
};

// name holds the interface name and ip its IPv4 address, as listed by the platform.
struct LocalIp {
  std::string name;
  std::string ip;
};
template <>
struct RecordTraits<LocalIp> {
  using T = LocalIp;
  static constexpr const char* name = "LocalIp";
  static constexpr auto fields =
      std::make_tuple(required_field("name", &T::name), required_field("ip", &T::ip));
};

// The bus number and address fit in 8 bits, and the vendor and product IDs in 16 bits, matching
// the platform's device list.
struct UsbDeviceInfo {
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  std::uint8_t bus_number = 0;
  std::uint8_t address = 0;
  std::optional<std::string> manufacturer;
  std::optional<std::string> product;
};
template <>
struct RecordTraits<UsbDeviceInfo> {
  using T = UsbDeviceInfo;
  static constexpr const char* name = "UsbDeviceInfo";
  static constexpr auto fields = std::make_tuple(
      required_field("vendor_id", &T::vendor_id), required_field("product_id", &T::product_id),
      required_field("bus_number", &T::bus_number), required_field("address", &T::address),
      required_field("manufacturer", &T::manufacturer), required_field("product", &T::product));
};

// Each of these is registered by name in app_commands, four as at_once and kill_app as a task.
Result<std::string> get_app_version(CommandEnv& env);
Result<PlatformInfo> get_platform_info(CommandEnv& env);
Result<std::vector<LocalIp>> list_local_ips(CommandEnv& env);
Result<std::vector<UsbDeviceInfo>> list_usb_devices(CommandEnv& env);
asio::awaitable<Result<Unit>> kill_app(CommandEnv& env);

// The command names in this table are the ones the page calls.
std::vector<CommandEntry> app_commands();

}  // namespace bryl
