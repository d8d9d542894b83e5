// The JSON forms of each PC's code-reader address (keyence_ip.json) and of the scanner link's
// answers about the reader, the Linux network setup and serial-port access.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lib/json_record.h"
#include "services/settings/per_pc_file.h"
#include "services/settings/program_files.h"

namespace bryl {

// One reader address as held in the per-PC file; port 0 is only the default before a value is
// read.
struct KeyenceEndpoint {
  std::string ip;
  std::uint16_t port = 0;
  bool operator==(const KeyenceEndpoint&) const = default;
};
// Lists the JSON key and member for each field; reading and writing of the record go through these
// entries.
template <>
struct RecordTraits<KeyenceEndpoint> {
  using T = KeyenceEndpoint;
  static constexpr const char* name = "KeyenceEndpoint";
  static constexpr auto fields =
      std::make_tuple(required_field("ip", &T::ip), required_field("port", &T::port));
};

// Same shape as KeyenceEndpoint but a type of its own, so a save request is read through its own
// traits and record name.
struct KeyenceSaveRequest {
  std::string ip;
  std::uint16_t port = 0;
  bool operator==(const KeyenceSaveRequest&) const = default;
};
template <>
struct RecordTraits<KeyenceSaveRequest> {
  using T = KeyenceSaveRequest;
  static constexpr const char* name = "KeyenceSaveRequest";
  static constexpr auto fields =
      std::make_tuple(required_field("ip", &T::ip), required_field("port", &T::port));
};

// What is shown about this PC's reader: the PC name, whether an address is configured, and that
// address and port.
struct KeyenceConfigView {
  std::string pc_name;
  bool is_configured = false;
  std::string ip;
  std::uint16_t port = 0;
};
template <>
struct RecordTraits<KeyenceConfigView> {
  using T = KeyenceConfigView;
  static constexpr const char* name = "KeyenceConfigView";
  static constexpr auto fields = std::make_tuple(
      required_field("pc_name", &T::pc_name), required_field("is_configured", &T::is_configured),
      required_field("ip", &T::ip), required_field("port", &T::port));
};

// One wired adapter as keyence_network_status copies it from the system: name, hardware address,
// whether it is on USB, whether its link is up, and its IPv4 addresses.
struct NetworkInterfaceInfo {
  std::string name;
  std::string mac;
  bool is_usb = false;
  bool is_up = false;
  std::vector<std::string> ipv4;
};
template <>
struct RecordTraits<NetworkInterfaceInfo> {
  using T = NetworkInterfaceInfo;
  static constexpr const char* name = "NetworkInterfaceInfo";
  static constexpr auto fields =
      std::make_tuple(required_field("name", &T::name), required_field("mac", &T::mac),
                      required_field("is_usb", &T::is_usb), required_field("is_up", &T::is_up),
                      required_field("ipv4", &T::ipv4));
};

// Filled by keyence_network_status; on an unsupported system only netplan_file is set and every
// other field keeps its default.
struct KeyenceNetworkStatus {
  bool supported = false;
  std::string netplan_file;
  bool netplan_file_exists = false;
  bool pkexec_available = false;
  std::vector<NetworkInterfaceInfo> interfaces;
};
template <>
struct RecordTraits<KeyenceNetworkStatus> {
  using T = KeyenceNetworkStatus;
  static constexpr const char* name = "KeyenceNetworkStatus";
  static constexpr auto fields = std::make_tuple(
      required_field("supported", &T::supported), required_field("netplan_file", &T::netplan_file),
      required_field("netplan_file_exists", &T::netplan_file_exists),
      required_field("pkexec_available", &T::pkexec_available),
      required_field("interfaces", &T::interfaces));
};

// Built by serial_access_status: active means the running process already holds the port group,
// and needs_relogin means the user is listed in that group while this process does not hold it
// yet.
struct SerialAccessStatus {
  bool supported = false;
  std::string user;
  std::string group;
  bool active = false;
  bool needs_relogin = false;
  bool pkexec_available = false;
};
template <>
struct RecordTraits<SerialAccessStatus> {
  using T = SerialAccessStatus;
  static constexpr const char* name = "SerialAccessStatus";
  static constexpr auto fields =
      std::make_tuple(required_field("supported", &T::supported), required_field("user", &T::user),
                      required_field("group", &T::group), required_field("active", &T::active),
                      required_field("needs_relogin", &T::needs_relogin),
                      required_field("pkexec_available", &T::pkexec_available));
};

using KeyenceFileRaw = PerPcFileRaw<KeyenceEndpoint>;

// Each reader answers either the record or a ReadFailure, held in a variant for the caller to
// test.
std::variant<KeyenceEndpoint, ReadFailure> read_keyence_endpoint(
    const nlohmann::ordered_json& value);
std::variant<KeyenceSaveRequest, ReadFailure> read_keyence_save_request(
    const nlohmann::ordered_json& value);
// Parses the whole text of the per-PC file into KeyenceFileRaw, whose entries are KeyenceEndpoint
// records.
std::variant<KeyenceFileRaw, ReadFailure> read_keyence_file(std::string_view text);
// Writes a map keyed by string, one endpoint per key, as the per-PC file text.
std::string write_keyence_file(const std::map<std::string, KeyenceEndpoint>& entries);
// Each writer answers compact JSON text.
std::string write_keyence_config_view(const KeyenceConfigView& view);
std::string write_keyence_network_status(const KeyenceNetworkStatus& status);
std::string write_serial_access_status(const SerialAccessStatus& status);

}  // namespace bryl
