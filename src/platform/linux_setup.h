// The Linux-only set-up of the station PC as the system carries it out: the user database, the
// wired adapters, and the privileged steps (usermod, the netplan file and netplan apply), run
// through pkexec with argument vectors, never a shell. Windows has none of it: its system is
// unsupported and every step answers "This setup is only available on Linux."
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lib/result.h"
#include "platform/process.h"

namespace bryl::platform {

inline constexpr const char* kLinuxOnlySetupText = "This setup is only available on Linux.";
inline constexpr const char* kNetplanFile = "/etc/netplan/99-keyence-usb.yaml";

struct GroupEntry {
  std::string name;
  std::uint32_t gid = 0;
  std::vector<std::string> members;  // listed members; a primary group lists nobody
};

struct NetworkAdapter {
  std::string name;
  std::string mac;
  bool is_usb = false;
  bool is_up = false;
  std::vector<std::string> ipv4;  // a.b.c.d/prefix
};

// The system as the set-up sees it; tests put their own pieces in.
struct SetupSystem {
  bool supported = false;
  // The user database's name of the user running the program; empty when it has none.
  std::function<std::string()> user_name;
  std::function<std::optional<GroupEntry>(const std::string&)> group_by_name;
  std::function<std::optional<GroupEntry>(std::uint32_t)> group_by_id;
  // The group owning the device file, when it exists.
  std::function<std::optional<std::uint32_t>(const std::string&)> device_group;
  // The primary group of the named user in the user database.
  std::function<std::optional<std::uint32_t>(const std::string&)> user_primary_group;
  // The groups this process runs with now (effective and supplementary).
  std::function<std::vector<std::uint32_t>()> process_groups;
  // Physical wired adapters: no loopback, no wireless, no virtual device.
  std::function<std::vector<NetworkAdapter>()> wired_adapters;
  std::function<std::optional<std::filesystem::path>(const std::string&)> find_program;
  std::function<Result<ProgramOutcome>(const std::vector<std::string>&)> run;
  std::filesystem::path netplan_file = kNetplanFile;
  // Where the new netplan text is staged before the privileged copy.
  std::filesystem::path staging_folder;
};

// This machine, with the real user database, interface list and programs.
SetupSystem system_setup();

// pkexec, which every privileged step needs, is there.
bool privileged_steps_available(const SetupSystem& system);
// usermod -aG: lists the user in the group.
Status add_user_to_group(const SetupSystem& system, const std::string& user,
                         const std::string& group);
// Puts the text in the system's netplan file (root's, mode 600) and applies it.
Status install_netplan_file(const SetupSystem& system, const std::string& text);
// Removes the system's netplan file and applies what is left.
Status remove_netplan_file(const SetupSystem& system);

}  // namespace bryl::platform
