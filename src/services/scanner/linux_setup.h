// The rules of the Linux-only set-up of the station PC: letting the user open USB serial ports
// (membership of the group that owns them) and giving the adapter to the code reader a fixed
// IPv4 address through a netplan file. Every value from the page is checked here before the
// system's privileged steps (platform/linux_setup.h) get it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lib/result.h"
#include "platform/linux_setup.h"
#include "services/scanner/keyence_records.h"

namespace bryl {

using platform::SetupSystem;
using platform::system_setup;
inline constexpr const char* kNetplanFile = platform::kNetplanFile;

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
