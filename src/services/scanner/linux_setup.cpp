#include "services/scanner/linux_setup.h"

#include <algorithm>

#include "lib/text.h"
#include "platform/files.h"
#include "platform/os_error_text.h"

namespace bryl {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLinuxOnly = "This setup is only available on Linux.";
constexpr const char* kInvalidAddress =
    "Enter a valid IPv4 address with prefix, e.g. 172.16.1.1/24.";
// Tried in this order when no serial device is plugged in to tell the owning group.
constexpr const char* kSerialGroups[] = {"dialout", "uucp"};
constexpr const char* kSerialDevices[] = {"/dev/ttyUSB0", "/dev/ttyACM0", "/dev/ttyS0"};

struct SerialGroup {
  std::string name;
  std::uint32_t gid = 0;
  bool listed = false;  // the user database makes the user a member
};

// User and group names as the user database allows them; anything else never reaches usermod.
bool is_account_name(std::string_view name) {
  if (name.empty() || name.size() > 32 || name.front() == '-') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
  });
}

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
  group.listed =
      std::find(entry->members.begin(), entry->members.end(), user) != entry->members.end() ||
      s.user_primary_group(user) == entry->gid;
  return group;
}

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

Status require_pkexec(const std::string& pkexec) {
  if (pkexec.empty()) {
    return AppError::message(
        "pkexec (polkit) not found. Install it with: sudo apt install policykit-1");
  }
  return ok_status();
}

std::string output_tail(const std::string& output) {
  std::string tail = trim_unicode(output);
  return tail.size() > 400 ? tail.substr(tail.size() - 400) : tail;
}

Status run_privileged(const SetupSystem& s, const std::vector<std::string>& argv,
                      const std::string& what) {
  BRYL_TRY(outcome, s.run(argv));
  if (outcome.exit_code == 0) return ok_status();
  // pkexec's own codes: the dialog was dismissed, or the password was not accepted.
  if (outcome.exit_code == 126 || outcome.exit_code == 127) {
    return AppError::message(what + " was cancelled: the administrator password was not given.");
  }
  std::string text = what + " failed (exit code " + std::to_string(outcome.exit_code) + ")";
  const std::string tail = output_tail(outcome.output);
  return AppError::message(tail.empty() ? text + "." : text + ": " + tail);
}

// The new netplan text in a file only the program's user can read, removed again by its owner.
class StagedFile {
 public:
  static Result<StagedFile> create(const fs::path& folder, const std::string& text) {
    fs::path made;
    if (int err = platform::write_private_file(folder, "bryl-netplan-", text, made)) {
      return AppError::io(os_error_text(err));
    }
    return StagedFile(made);
  }
  StagedFile(StagedFile&& o) noexcept : path_(std::exchange(o.path_, {})) {}
  ~StagedFile() {
    std::error_code ec;
    if (!path_.empty()) fs::remove(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  explicit StagedFile(fs::path path) : path_(std::move(path)) {}
  fs::path path_;
};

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
  unsigned prefix = 24;
  if (auto slash = rest.find('/'); slash != std::string_view::npos) {
    if (!parse_decimal(rest.substr(slash + 1), 2, 32, prefix) || prefix == 0) return std::nullopt;
    rest = rest.substr(0, slash);
  }
  std::string out;
  for (int i = 0; i < 4; ++i) {
    const std::size_t dot = rest.find('.');
    if ((i < 3) != (dot != std::string_view::npos)) return std::nullopt;
    unsigned octet = 0;
    if (!parse_decimal(rest.substr(0, dot), 3, 255, octet)) return std::nullopt;
    out += (i ? "." : "") + std::to_string(octet);
    rest = i < 3 ? rest.substr(dot + 1) : std::string_view();
  }
  return out + "/" + std::to_string(prefix);
}

bool is_interface_name(std::string_view name) {
  if (name.empty() || name.size() > 15) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == ':' || c == '-';
  });
}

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

SetupSystem system_setup() {
  SetupSystem s;
  s.supported = platform::linux_setup_supported();
  s.user_name = platform::current_user_name;
  s.group_by_name = platform::group_by_name;
  s.group_by_id = platform::group_by_id;
  s.device_group = platform::device_group;
  s.user_primary_group = platform::user_primary_group;
  s.process_groups = platform::process_groups;
  s.wired_adapters = platform::list_wired_adapters;
  s.find_program = platform::find_program;
  s.run = [](const std::vector<std::string>& argv) { return platform::run_program(argv, ""); };
  std::error_code ec;
  s.staging_folder = fs::temp_directory_path(ec);
  if (ec) s.staging_folder = "/tmp";
  return s;
}

SerialAccessStatus serial_access_status(const SetupSystem& s) {
  if (!s.supported) return SerialAccessStatus{false, "", "", true, false, false};
  SerialAccessStatus status;
  status.supported = true;
  status.user = s.user_name();
  status.pkexec_available = !program_path(s, "pkexec").empty();
  auto group = serial_group(s, status.user);
  if (!group) {
    // No group guards the ports here: nothing to grant.
    status.active = true;
    return status;
  }
  status.group = group->name;
  const auto groups = s.process_groups();
  status.active = std::find(groups.begin(), groups.end(), group->gid) != groups.end();
  status.needs_relogin = !status.active && group->listed;
  return status;
}

Result<std::string> grant_serial_access(const SetupSystem& s) {
  if (!s.supported) return AppError::message(kLinuxOnly);
  const SerialAccessStatus status = serial_access_status(s);
  if (status.active) {
    return "User \"" + status.user + "\" can already open USB serial ports.";
  }
  if (status.needs_relogin) {
    return "User \"" + status.user + "\" is already in group \"" + status.group +
           "\". Log out and log in again (or restart the PC) to use USB serial ports.";
  }
  if (!is_account_name(status.user) || !is_account_name(status.group)) {
    return AppError::message("The user or group name of this PC cannot be used with usermod.");
  }
  const std::string pkexec = program_path(s, "pkexec");
  BRYL_TRY_STATUS(require_pkexec(pkexec));
  const std::string usermod = program_path(s, "usermod");
  if (usermod.empty()) return AppError::message("usermod was not found on this PC.");
  BRYL_TRY_STATUS(run_privileged(s, {pkexec, usermod, "-aG", status.group, "--", status.user},
                                 "Granting USB port access"));
  return "User \"" + status.user + "\" was added to group \"" + status.group +
         "\". Log out and log in again (or restart the PC) to use USB serial ports.";
}

KeyenceNetworkStatus keyence_network_status(const SetupSystem& s) {
  KeyenceNetworkStatus status;
  status.netplan_file = s.netplan_file.string();
  if (!s.supported) return status;
  status.supported = true;
  std::error_code ec;
  status.netplan_file_exists = fs::exists(s.netplan_file, ec);
  status.pkexec_available = !program_path(s, "pkexec").empty();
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
  const bool listed =
      std::any_of(adapters.begin(), adapters.end(),
                  [&](const platform::NetworkAdapter& a) { return a.name == name; });
  if (!is_interface_name(name) || !listed) {
    return AppError::message(
        "That network adapter is not one of this PC's wired adapters now. Press Refresh and "
        "choose one from the list.");
  }
  const auto canonical = canonical_ipv4_with_prefix(address);
  if (!canonical) return AppError::message(kInvalidAddress);
  const std::string pkexec = program_path(s, "pkexec");
  BRYL_TRY_STATUS(require_pkexec(pkexec));
  const std::string install = program_path(s, "install");
  const std::string netplan = program_path(s, "netplan");
  if (install.empty() || netplan.empty()) {
    return AppError::message("netplan was not found on this PC.");
  }
  BRYL_TRY(staged, StagedFile::create(s.staging_folder, netplan_text(name, *canonical)));
  const std::string target = s.netplan_file.string();
  BRYL_TRY_STATUS(run_privileged(s,
                                 {pkexec, install, "-m", "600", "-o", "root", "-g", "root", "-T",
                                  "--", staged.path().string(), target},
                                 "Writing " + target));
  BRYL_TRY_STATUS(run_privileged(s, {pkexec, netplan, "apply"}, "netplan apply"));
  return "Fixed IP " + *canonical + " set on " + name + " (" + target + ") and applied.";
}

Result<std::string> remove_keyence_netplan(const SetupSystem& s) {
  if (!s.supported) return AppError::message(kLinuxOnly);
  const std::string target = s.netplan_file.string();
  std::error_code ec;
  if (!fs::exists(s.netplan_file, ec)) return "There is no " + target + " to remove.";
  const std::string pkexec = program_path(s, "pkexec");
  BRYL_TRY_STATUS(require_pkexec(pkexec));
  const std::string rm = program_path(s, "rm");
  const std::string netplan = program_path(s, "netplan");
  if (rm.empty() || netplan.empty()) return AppError::message("netplan was not found on this PC.");
  BRYL_TRY_STATUS(run_privileged(s, {pkexec, rm, "-f", "--", target}, "Removing " + target));
  BRYL_TRY_STATUS(run_privileged(s, {pkexec, netplan, "apply"}, "netplan apply"));
  return "Removed " + target + "; the adapter is back to its default setting.";
}

}  // namespace bryl
