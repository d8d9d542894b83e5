/*
 * Holds the checks and texts for two Linux set-up steps, with every system query and privileged
 * change made through the SetupSystem passed in. For serial access, serial_group finds the group
 * owning the serial ports, and serial_access_status compares it with the running process's groups.
 * grant_serial_access changes something only when access is neither active nor waiting for a new
 * login, and only with names that pass is_account_name. For the reader's adapter,
 * apply_keyence_netplan needs a currently listed wired adapter and an address
 * canonical_ipv4_with_prefix accepts before the platform step writes netplan_text.
 */
#include "services/scanner/linux_setup.h"

#include <algorithm>
#include <filesystem>

#include "lib/text.h"

namespace bryl {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLinuxOnly = platform::kLinuxOnlySetupText;
constexpr const char* kInvalidAddress =
    "Enter a valid IPv4 address with prefix, e.g. 172.16.1.1/24.";
// Tried in this order when no serial device is plugged in to tell the owning group.
constexpr const char* kSerialGroups[] = {"dialout", "uucp"};
// Probed in this order; the first device whose owning group id is nonzero and known to the group
// database names the group.
constexpr const char* kSerialDevices[] = {"/dev/ttyUSB0", "/dev/ttyACM0", "/dev/ttyS0"};

// name and gid come from the group database entry; listed is set by serial_group.
struct SerialGroup {
  std::string name;
  std::uint32_t gid = 0;
  bool listed = false;  // the user database makes the user a member
};

// User and group names as the user database allows them; anything else never reaches usermod.
bool is_account_name(std::string_view name) {
  // 1 to 32 characters and no leading '-', so a name can never be read as a command option.
  if (name.empty() || name.size() > 32 || name.front() == '-') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
  });
}

// Device ownership is tried before the fixed group names; gid 0 is skipped so a root-owned device
// never makes root the serial group.
std::optional<SerialGroup> serial_group(const SetupSystem& s, const std::string& user) {
  std::optional<platform::GroupEntry> entry;
  for (const char* device : kSerialDevices) {
    if (auto gid = s.device_group(device); gid && *gid != 0) {
      entry = s.group_by_id(*gid);
      if (entry) break;
    }
  }
  for (const char* name : kSerialGroups) {
    if (entry) break;
    entry = s.group_by_name(name);
  }
  if (!entry) return std::nullopt;
  SerialGroup group{entry->name, entry->gid, false};
  // Membership counts either the member list or the user's primary group, because a group's member
  // list usually leaves out users whose primary group it is.
  group.listed =
      std::find(entry->members.begin(), entry->members.end(), user) != entry->members.end() ||
      s.user_primary_group(user) == entry->gid;
  return group;
}

// Takes 1 to max_digits ASCII digits with no leading zero and a value of at most max: with 3 and
// 255, "255" and "0" pass, "256" and "07" fail. The digit limit keeps the running value far from
// overflow.
bool parse_decimal(std::string_view part, std::size_t max_digits, unsigned max, unsigned& value) {
  if (part.empty() || part.size() > max_digits) return false;
  if (part.size() > 1 && part.front() == '0') return false;  // 010 could be read as octal
  value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value <= max;
}

}  // namespace

std::optional<std::string> canonical_ipv4_with_prefix(std::string_view text) {
  const std::string trimmed = trim_unicode(text);
  std::string_view rest = trimmed;
  // 24 is used when no slash is given; "/", "/0", "/33" and "/024" are all refused.
  unsigned prefix = 24;
  if (auto slash = rest.find('/'); slash != std::string_view::npos) {
    if (!parse_decimal(rest.substr(slash + 1), 2, 32, prefix) || prefix == 0) return std::nullopt;
    rest = rest.substr(0, slash);
  }
  std::string out;
  for (int i = 0; i < 4; ++i) {
    const std::size_t dot = rest.find('.');
    // A dot must follow each of the first three parts and none the last: "1.2.3" fails at the
    // third part, and "1.2.3.4.5" fails because the fourth part "4.5" still holds a dot.
    if ((i < 3) != (dot != std::string_view::npos)) return std::nullopt;
    unsigned octet = 0;
    if (!parse_decimal(rest.substr(0, dot), 3, 255, octet)) return std::nullopt;
    out += (i ? "." : "") + std::to_string(octet);
    rest = i < 3 ? rest.substr(dot + 1) : std::string_view();
  }
  return out + "/" + std::to_string(prefix);
}

bool is_interface_name(std::string_view name) {
  // At most 15 characters, the kernel's limit for interface names, and only characters that can
  // stand inside the quoted key of the file.
  if (name.empty() || name.size() > 15) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == ':' || c == '-';
  });
}

// The result turns DHCP off for both address families on that one adapter and gives it the single
// address.
std::string netplan_text(const std::string& interface, const std::string& address) {
  // Both values are checked before they get here; quoting keeps a ':' in a name a plain key.
  return "# Written by the BRYL station: the fixed address of the adapter to the Keyence code "
         "reader.\n"
         "network:\n"
         "  version: 2\n"
         "  ethernets:\n"
         "    \"" +
         interface +
         "\":\n"
         "      dhcp4: false\n"
         "      dhcp6: false\n"
         "      addresses:\n"
         "        - \"" +
         address + "\"\n";
}

SerialAccessStatus serial_access_status(const SetupSystem& s) {
  // An unsupported system reports active with empty names, so nothing is offered to grant.
  if (!s.supported) return SerialAccessStatus{false, "", "", true, false, false};
  SerialAccessStatus status;
  status.supported = true;
  status.user = s.user_name();
  status.pkexec_available = platform::privileged_steps_available(s);
  auto group = serial_group(s, status.user);
  if (!group) {
    // No group guards the ports here: nothing to grant.
    status.active = true;
    return status;
  }
  status.group = group->name;
  const auto groups = s.process_groups();
  // The running process's groups are compared rather than the database, because a new membership
  // reaches only processes started after the next login.
  status.active = std::find(groups.begin(), groups.end(), group->gid) != groups.end();
  // Listed but not active means the membership is there and only a new login is missing.
  status.needs_relogin = !status.active && group->listed;
  return status;
}

Result<std::string> grant_serial_access(const SetupSystem& s) {
  if (!s.supported) return AppError::message(kLinuxOnly);
  const SerialAccessStatus status = serial_access_status(s);
  // Both already-active and waiting-for-login are success answers that make no change.
  if (status.active) {
    return "User \"" + status.user + "\" can already open USB serial ports.";
  }
  if (status.needs_relogin) {
    return "User \"" + status.user + "\" is already in group \"" + status.group +
           "\". Log out and log in again (or restart the PC) to use USB serial ports.";
  }
  // Only names from the checked character set ever reach the privileged step.
  if (!is_account_name(status.user) || !is_account_name(status.group)) {
    return AppError::message("The user or group name of this PC cannot be used with usermod.");
  }
  BRYL_TRY_STATUS(platform::add_user_to_group(s, status.user, status.group));
  return "User \"" + status.user + "\" was added to group \"" + status.group +
         "\". Log out and log in again (or restart the PC) to use USB serial ports.";
}

KeyenceNetworkStatus keyence_network_status(const SetupSystem& s) {
  KeyenceNetworkStatus status;
  status.netplan_file = s.netplan_file.string();
  if (!s.supported) return status;
  status.supported = true;
  std::error_code ec;
  // With the error_code form, an unreadable path does not throw and counts as not existing.
  status.netplan_file_exists = fs::exists(s.netplan_file, ec);
  status.pkexec_available = platform::privileged_steps_available(s);
  for (auto& adapter : s.wired_adapters()) {
    status.interfaces.push_back(
        {adapter.name, adapter.mac, adapter.is_usb, adapter.is_up, adapter.ipv4});
  }
  return status;
}

Result<std::string> apply_keyence_netplan(const SetupSystem& s, const std::string& interface,
                                          const std::string& address) {
  if (!s.supported) return AppError::message(kLinuxOnly);
  const std::string name = trim_unicode(interface);
  if (name.empty()) return AppError::message("Select a network adapter first.");
  const auto adapters = s.wired_adapters();
  // The adapter must be a wired adapter as listed now, not only when the page was loaded, and its
  // name must also pass is_interface_name before it goes into the file.
  const bool listed =
      std::any_of(adapters.begin(), adapters.end(),
                  [&](const platform::NetworkAdapter& a) { return a.name == name; });
  if (!is_interface_name(name) || !listed) {
    return AppError::message(
        "That network adapter is not one of this PC's wired adapters now. Press Refresh and "
        "choose one from the list.");
  }
  // The file gets the canonical text, never the raw input, so leading zeros or spaces cannot reach
  // it.
  const auto canonical = canonical_ipv4_with_prefix(address);
  if (!canonical) return AppError::message(kInvalidAddress);
  BRYL_TRY_STATUS(platform::install_netplan_file(s, netplan_text(name, *canonical)));
  const std::string target = s.netplan_file.string();
  return "Fixed IP " + *canonical + " set on " + name + " (" + target + ") and applied.";
}

Result<std::string> remove_keyence_netplan(const SetupSystem& s) {
  if (!s.supported) return AppError::message(kLinuxOnly);
  const std::string target = s.netplan_file.string();
  std::error_code ec;
  // A missing file is a success answer, so a second removal still succeeds without any privileged
  // step.
  if (!fs::exists(s.netplan_file, ec)) return "There is no " + target + " to remove.";
  BRYL_TRY_STATUS(platform::remove_netplan_file(s));
  return "Removed " + target + "; the adapter is back to its default setting.";
}

}  // namespace bryl
