// The Linux-only set-up of the station PC: letting the user open USB serial ports (membership of
// the group that owns them) and giving the adapter to the code reader a fixed IPv4 address
// through a netplan file. Privileged steps run through pkexec with argument vectors, never a
// shell; every value from the page is checked again here before any command line is built.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.h"
#include "platform/linux_setup.h"
#include "platform/process.h"
#include "services/scanner/keyence_records.h"

namespace bryl {

inline constexpr const char* kNetplanFile = "/etc/netplan/99-keyence-usb.yaml";

// The system as the set-up sees it; tests put their own pieces in.
struct SetupSystem {
  bool supported = false;
  std::function<std::string()> user_name;
  std::function<std::optional<platform::GroupEntry>(const std::string&)> group_by_name;
  std::function<std::optional<platform::GroupEntry>(std::uint32_t)> group_by_id;
  std::function<std::optional<std::uint32_t>(const std::string&)> device_group;
  std::function<std::optional<std::uint32_t>(const std::string&)> user_primary_group;
  std::function<std::vector<std::uint32_t>()> process_groups;
  std::function<std::vector<platform::NetworkAdapter>()> wired_adapters;
  std::function<std::optional<std::filesystem::path>(const std::string&)> find_program;
  std::function<Result<platform::ProgramOutcome>(const std::vector<std::string>&)> run;
  std::filesystem::path netplan_file = kNetplanFile;
  // Where the new netplan text is staged before the privileged copy.
  std::filesystem::path staging_folder;
};

// This machine, with the real user database, interface list and programs.
SetupSystem system_setup();

SerialAccessStatus serial_access_status(const SetupSystem& system);
Result<std::string> grant_serial_access(const SetupSystem& system);
KeyenceNetworkStatus keyence_network_status(const SetupSystem& system);
Result<std::string> apply_keyence_netplan(const SetupSystem& system, const std::string& interface,
                                          const std::string& address);
Result<std::string> remove_keyence_netplan(const SetupSystem& system);

// A dotted quad without leading zeros and an optional prefix 1..32 (24 when absent), written
// back in canonical decimal; none for anything else.
std::optional<std::string> canonical_ipv4_with_prefix(std::string_view text);
bool is_interface_name(std::string_view name);
std::string netplan_text(const std::string& interface, const std::string& address);

}  // namespace bryl
