// What the Linux-only set-up asks of the system: the user running the program, the group that
// owns serial ports and this process's groups, and the wired network adapters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bryl::platform {

// The serial-access and network set-up exist on this system (false on Windows).
bool linux_setup_supported();

// The user database's name of the user running the program; empty when it has none.
std::string current_user_name();

struct GroupEntry {
  std::string name;
  std::uint32_t gid = 0;
  std::vector<std::string> members;  // listed members; a primary group lists nobody
};
std::optional<GroupEntry> group_by_name(const std::string& name);
std::optional<GroupEntry> group_by_id(std::uint32_t gid);
// The group owning the device file, when it exists.
std::optional<std::uint32_t> device_group(const std::string& path);
// The primary group of the named user in the user database.
std::optional<std::uint32_t> user_primary_group(const std::string& user);
// The groups this process runs with now (effective and supplementary).
std::vector<std::uint32_t> process_groups();

struct NetworkAdapter {
  std::string name;
  std::string mac;
  bool is_usb = false;
  bool is_up = false;
  std::vector<std::string> ipv4;  // a.b.c.d/prefix
};
// Physical wired adapters: no loopback, no wireless, no virtual device.
std::vector<NetworkAdapter> list_wired_adapters();

}  // namespace bryl::platform
