/*
 * Supplies the Linux SetupSystem: a table of functions that look up users, groups, device
 * ownership and wired network adapters, and that run programs. It also provides steps that use
 * pkexec to add a user to a group or to install or remove a netplan file. Privileged steps find
 * each tool through program_path and run it via the table's run function. They turn pkexec's exit
 * codes and the program output into readable errors. Netplan text is first written to a private
 * staged file, copied into place by install, and removed when the staged file goes out of scope.
 */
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
#include <utility>

#include "lib/app_error.h"
#include "lib/text.h"
#include "platform/files.h"
#include "platform/os_error_text.h"

namespace bryl::platform {

namespace fs = std::filesystem;

namespace {

// Copies a group record into owned strings, since the record points into a caller buffer; a null
// record means no such group, and a null name becomes empty.
std::optional<GroupEntry> entry_of(const group* g) {
  if (!g) return std::nullopt;
  GroupEntry entry{g->gr_name ? g->gr_name : "", static_cast<std::uint32_t>(g->gr_gid), {}};
  for (char** m = g->gr_mem; m && *m; ++m) entry.members.emplace_back(*m);
  return entry;
}

// Reads the first line of a sysfs attribute; a missing file yields an empty string, which matches
// none of the expected values.
std::string first_line(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

std::string current_user_name() {
  // The reentrant lookups write into this caller buffer; a lookup that returns an error or finds
  // nothing gives an empty name.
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
  // A group that does not exist returns 0 with found left null, which entry_of turns into nullopt.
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

// Returns the gid that owns path, or nullopt when path cannot be stat'ed.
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
  // The effective group is placed first because getgroups need not include it, so it may appear
  // twice in the result.
  std::vector<std::uint32_t> out{static_cast<std::uint32_t>(::getegid())};
  // A first call with size zero asks only for the count.
  const int count = ::getgroups(0, nullptr);
  if (count > 0) {
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    for (int i = 0; i < got; ++i) out.push_back(static_cast<std::uint32_t>(groups[i]));
  }
  return out;
}

// Lists physical, non-wireless Ethernet adapters from sysfs, sorted by name, each with its IPv4
// addresses written as address/prefix.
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
    // An adapter whose device resolves through a path containing /usb is marked as USB.
    const fs::path device = fs::canonical(dir / "device", ec);
    adapter.is_usb = !ec && device.string().find("/usb") != std::string::npos;
    adapter.is_up = first_line(dir / "operstate") == "up";
    adapters.push_back(std::move(adapter));
  }
  // Sorting by name makes the order the same on every call.
  std::sort(adapters.begin(), adapters.end(),
            [](const NetworkAdapter& a, const NetworkAdapter& b) { return a.name < b.name; });
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) == 0) {
    for (ifaddrs* it = list; it; it = it->ifa_next) {
      // Only IPv4 entries of adapters kept above are used, and one adapter can collect several
      // addresses.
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

// Prefers the table's PATH search, then tries fixed system folders; an empty result means the
// program was not found.
std::string program_path(const SetupSystem& s, const std::string& name) {
  auto found = s.find_program(name);
  if (found) return found->string();
  // sbin is often missing from a desktop user's search path.
  for (const char* folder : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"}) {
    std::error_code ec;
    if (fs::exists(std::string(folder) + name, ec)) return std::string(folder) + name;
  }
  return {};
}

Result<std::string> pkexec_path(const SetupSystem& s) {
  std::string pkexec = program_path(s, "pkexec");
  if (pkexec.empty()) {
    return AppError::message(
        "pkexec (polkit) not found. Install it with: sudo apt install policykit-1");
  }
  return pkexec;
}

// Keeps at most the last 400 bytes of the trimmed output, so a long error message stays short.
std::string output_tail(const std::string& output) {
  std::string tail = trim_unicode(output);
  return tail.size() > 400 ? tail.substr(tail.size() - 400) : tail;
}

// Runs argv through the table's run function: a run that cannot start passes its error on, exit 0
// is success, and any other exit becomes a message that names what.
Status run_privileged(const SetupSystem& s, const std::vector<std::string>& argv,
                      const std::string& what) {
  BRYL_TRY(outcome, s.run(argv));
  if (outcome.exit_code == 0) return ok_status();
  // pkexec's own codes: the dialog was dismissed, or the password was not accepted.
  if (outcome.exit_code == 126 || outcome.exit_code == 127) {
    return AppError::message(what + " was cancelled: the administrator password was not given.");
  }
  // Example: exit code 4 with empty output gives "<what> failed (exit code 4).".
  std::string text = what + " failed (exit code " + std::to_string(outcome.exit_code) + ")";
  const std::string tail = output_tail(outcome.output);
  return AppError::message(tail.empty() ? text + "." : text + ": " + tail);
}

// The new netplan text in a file only the program's user can read, removed again by its owner.
class StagedFile {
 public:
  static Result<StagedFile> create(const fs::path& folder, const std::string& text) {
    fs::path made;
    if (int err = write_private_file(folder, "bryl-netplan-", text, made)) {
      return AppError::io(os_error_text(err));
    }
    return StagedFile(made);
  }
  // Moving empties the source's path, so only one object removes the file.
  StagedFile(StagedFile&& o) noexcept : path_(std::exchange(o.path_, {})) {}
  ~StagedFile() {
    std::error_code ec;
    // Removal errors are ignored; an empty path means this object was moved from.
    if (!path_.empty()) fs::remove(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  explicit StagedFile(fs::path path) : path_(std::move(path)) {}
  fs::path path_;
};

}  // namespace

SetupSystem system_setup() {
  SetupSystem s;
  s.supported = true;
  s.user_name = current_user_name;
  s.group_by_name = group_by_name;
  s.group_by_id = group_by_id;
  s.device_group = device_group;
  s.user_primary_group = user_primary_group;
  s.process_groups = process_groups;
  s.wired_adapters = list_wired_adapters;
  s.find_program = find_program;
  // Programs are run with empty standard input.
  s.run = [](const std::vector<std::string>& argv) { return run_program(argv, ""); };
  std::error_code ec;
  s.staging_folder = fs::temp_directory_path(ec);
  // Falls back to /tmp when no temp folder can be determined.
  if (ec) s.staging_folder = "/tmp";
  return s;
}

bool privileged_steps_available(const SetupSystem& s) {
  return !program_path(s, "pkexec").empty();
}

Status add_user_to_group(const SetupSystem& s, const std::string& user, const std::string& group) {
  BRYL_TRY(pkexec, pkexec_path(s));
  const std::string usermod = program_path(s, "usermod");
  if (usermod.empty()) return AppError::message("usermod was not found on this PC.");
  // -aG adds the group without replacing the user's other groups; -- ends option parsing, so a
  // user name that starts with '-' is not read as an option.
  return run_privileged(s, {pkexec, usermod, "-aG", group, "--", user}, "Granting USB port access");
}

Status install_netplan_file(const SetupSystem& s, const std::string& text) {
  BRYL_TRY(pkexec, pkexec_path(s));
  const std::string install = program_path(s, "install");
  const std::string netplan = program_path(s, "netplan");
  if (install.empty() || netplan.empty()) {
    return AppError::message("netplan was not found on this PC.");
  }
  // The staged file lives until this function returns, so install can read it, and it is removed
  // on every path after it was created.
  BRYL_TRY(staged, StagedFile::create(s.staging_folder, text));
  const std::string target = s.netplan_file.string();
  // install copies the staged file to the target with mode 600 and root ownership, and -T treats
  // the target as a file name rather than a folder; netplan apply runs only if the copy succeeded.
  BRYL_TRY_STATUS(run_privileged(s,
                                 {pkexec, install, "-m", "600", "-o", "root", "-g", "root", "-T",
                                  "--", staged.path().string(), target},
                                 "Writing " + target));
  return run_privileged(s, {pkexec, netplan, "apply"}, "netplan apply");
}

Status remove_netplan_file(const SetupSystem& s) {
  BRYL_TRY(pkexec, pkexec_path(s));
  const std::string target = s.netplan_file.string();
  const std::string rm = program_path(s, "rm");
  const std::string netplan = program_path(s, "netplan");
  if (rm.empty() || netplan.empty()) return AppError::message("netplan was not found on this PC.");
  // -f keeps an already absent target from failing, so the apply still runs.
  BRYL_TRY_STATUS(run_privileged(s, {pkexec, rm, "-f", "--", target}, "Removing " + target));
  return run_privileged(s, {pkexec, netplan, "apply"}, "netplan apply");
}

}  // namespace bryl::platform
