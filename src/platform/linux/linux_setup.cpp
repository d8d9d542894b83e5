#include "platform/linux_setup.h"

#include <arpa/inet.h>
#include <grp.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <fstream>

namespace bryl::platform {

namespace fs = std::filesystem;

namespace {

std::optional<GroupEntry> entry_of(const group* g) {
  if (!g) return std::nullopt;
  GroupEntry entry{g->gr_name ? g->gr_name : "", static_cast<std::uint32_t>(g->gr_gid), {}};
  for (char** m = g->gr_mem; m && *m; ++m) entry.members.emplace_back(*m);
  return entry;
}

std::string first_line(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

}  // namespace

bool linux_setup_supported() {
  return true;
}

std::string current_user_name() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
    return {};
  }
  return found->pw_name ? found->pw_name : "";
}

std::optional<GroupEntry> group_by_name(const std::string& name) {
  std::vector<char> buffer(65536);
  group entry{};
  group* found = nullptr;
  if (::getgrnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0) {
    return std::nullopt;
  }
  return entry_of(found);
}

std::optional<GroupEntry> group_by_id(std::uint32_t gid) {
  std::vector<char> buffer(65536);
  group entry{};
  group* found = nullptr;
  if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0) return std::nullopt;
  return entry_of(found);
}

std::optional<std::uint32_t> device_group(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::uint32_t>(info.st_gid);
}

std::optional<std::uint32_t> user_primary_group(const std::string& user) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(found->pw_gid);
}

std::vector<std::uint32_t> process_groups() {
  std::vector<std::uint32_t> out{static_cast<std::uint32_t>(::getegid())};
  const int count = ::getgroups(0, nullptr);
  if (count > 0) {
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    for (int i = 0; i < got; ++i) out.push_back(static_cast<std::uint32_t>(groups[i]));
  }
  return out;
}

std::vector<NetworkAdapter> list_wired_adapters() {
  std::vector<NetworkAdapter> adapters;
  std::error_code ec;
  const fs::path root = "/sys/class/net";
  for (const auto& item : fs::directory_iterator(root, ec)) {
    const fs::path dir = item.path();
    const std::string name = dir.filename().string();
    // Virtual adapters (bridges, tunnels, containers, loopback) have no device behind them.
    if (!fs::exists(dir / "device", ec)) continue;
    if (fs::exists(dir / "wireless", ec) || fs::exists(dir / "phy80211", ec)) continue;
    if (first_line(dir / "type") != "1") continue;  // Ethernet only
    NetworkAdapter adapter;
    adapter.name = name;
    adapter.mac = first_line(dir / "address");
    const fs::path device = fs::canonical(dir / "device", ec);
    adapter.is_usb = !ec && device.string().find("/usb") != std::string::npos;
    adapter.is_up = first_line(dir / "operstate") == "up";
    adapters.push_back(std::move(adapter));
  }
  std::sort(adapters.begin(), adapters.end(),
            [](const NetworkAdapter& a, const NetworkAdapter& b) { return a.name < b.name; });
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) == 0) {
    for (ifaddrs* it = list; it; it = it->ifa_next) {
      if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET || !it->ifa_name) continue;
      auto adapter = std::find_if(adapters.begin(), adapters.end(),
                                  [&](const NetworkAdapter& a) { return a.name == it->ifa_name; });
      if (adapter == adapters.end()) continue;
      char text[INET_ADDRSTRLEN] = {};
      const auto* address = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
      if (!::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) continue;
      int prefix = 0;
      if (it->ifa_netmask) {
        const auto* mask = reinterpret_cast<const sockaddr_in*>(it->ifa_netmask);
        prefix = std::popcount(static_cast<std::uint32_t>(mask->sin_addr.s_addr));
      }
      adapter->ipv4.push_back(std::string(text) + "/" + std::to_string(prefix));
    }
    ::freeifaddrs(list);
  }
  return adapters;
}

}  // namespace bryl::platform
