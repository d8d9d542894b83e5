/*
 * Tests the Linux setup actions for USB serial access and a fixed scanner address on a wired
 * adapter. Each action gets a `SetupSystem` of callbacks instead of the real system. The fake PC
 * behind it answers user, group, device and adapter queries from its own fields and records each
 * command line instead of running it. The tests check the status answers, the exact privileged
 * commands run, and that refused input runs nothing.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "services/scanner/linux_setup.h"
#include "support/test_support.h"

namespace bryl {
namespace {

namespace fs = std::filesystem;
using platform::GroupEntry;
using platform::NetworkAdapter;

// A PC with user "op", the serial ports owned by "dialout" (gid 20), two wired adapters, every
// program installed, and a runner that records each command line instead of running it.
struct FakePc {
  test::TempDir dir;
  // The groups the current process holds; 20 has to be added before serial access counts as
  // active.
  std::vector<std::uint32_t> groups{1000};
  // The users listed in the dialout group. Adding "op" means the user was added but has not logged
  // in again.
  std::vector<std::string> dialout_members;
  // Each command line passed to `run`, in order.
  std::vector<std::vector<std::string>> ran;
  std::vector<std::string> staged;  // the staged file's text and mode at each install
  // Exit code returned by every command. A nonzero code also returns "denied\n" as output.
  int exit_code = 0;
  // When false, `find_program` cannot find pkexec.
  bool pkexec = true;

  // The callbacks capture `this` and read the fields on every call, so the FakePc must outlive the
  // returned system. Field changes between calls show up in later answers.
  SetupSystem system() {
    SetupSystem s;
    s.supported = true;
    s.user_name = [] { return std::string("op"); };
    s.group_by_name = [this](const std::string& n) -> std::optional<GroupEntry> {
      if (n == "dialout") return GroupEntry{"dialout", 20, dialout_members};
      return std::nullopt;
    };
    s.group_by_id = [this](std::uint32_t gid) -> std::optional<GroupEntry> {
      if (gid == 20) return GroupEntry{"dialout", 20, dialout_members};
      return std::nullopt;
    };
    // Only /dev/ttyUSB0 has a known group (20), which makes "dialout" the group for serial access.
    s.device_group = [](const std::string& p) -> std::optional<std::uint32_t> {
      if (p == "/dev/ttyUSB0") return 20;
      return std::nullopt;
    };
    // The primary group 1000 is not the serial group, so membership has to come from the dialout
    // group.
    s.user_primary_group = [](const std::string&) -> std::optional<std::uint32_t> { return 1000; };
    s.process_groups = [this] { return groups; };
    s.wired_adapters = [] {
      return std::vector<NetworkAdapter>{
          {"enx00e04c680001", "00:e0:4c:68:00:01", true, true, {}},
          {"eth0", "52:54:00:12:34:56", false, true, {"192.168.1.20/24"}}};
    };
    // Every other program is found under /usr/bin, so the expected command lines use those paths.
    s.find_program = [this](const std::string& name) -> std::optional<fs::path> {
      if (name == "pkexec" && !pkexec) return std::nullopt;
      return fs::path("/usr/bin") / name;
    };
    s.run = [this](const std::vector<std::string>& argv) -> Result<platform::ProgramOutcome> {
      ran.push_back(argv);
      // For an install command, the second-to-last argument is the staged source file. Its text
      // and permission bits are captured before the install would remove it.
      if (argv.size() > 2 && argv[1] == "/usr/bin/install") {
        const fs::path source = argv[argv.size() - 2];
        struct stat info {};
        ::stat(source.c_str(), &info);
        // The mode is written in decimal, so a file created with mode 0600 shows as "mode 384" (6
        // × 64).
        staged.push_back(test::read_file(source) + "mode " + std::to_string(info.st_mode & 0777));
      }
      return platform::ProgramOutcome{exit_code, exit_code ? "denied\n" : ""};
    };
    // The netplan target and the staging folder both sit in the temporary directory, so checks on
    // file existence read real files.
    s.netplan_file = dir / "99-keyence-usb.yaml";
    s.staging_folder = dir.path();
    return s;
  }
};

TEST(LinuxSetup, SerialAccessFromTheUserDatabaseAndTheProcessGroups) {
  FakePc pc;
  auto status = serial_access_status(pc.system());
  // The user is not yet in the group and the process lacks gid 20, so access is neither active nor
  // waiting on a new login.
  EXPECT_EQ(write_serial_access_status(status),
            R"({"supported":true,"user":"op","group":"dialout","active":false,)"
            R"("needs_relogin":false,"pkexec_available":true})");

  auto granted = grant_serial_access(pc.system());
  ASSERT_TRUE(granted.ok());
  EXPECT_EQ(*granted,
            "User \"op\" was added to group \"dialout\". Log out and log in again (or restart the "
            "PC) to use USB serial ports.");
  // Granting runs one command: usermod through pkexec, with "--" before the user name.
  ASSERT_EQ(pc.ran.size(), 1u);
  EXPECT_EQ(pc.ran[0], (std::vector<std::string>{"/usr/bin/pkexec", "/usr/bin/usermod", "-aG",
                                                 "dialout", "--", "op"}));

  pc.dialout_members = {"op"};  // added, not yet logged in again
  // Now a member, but the process still lacks the group, so a new login is needed.
  status = serial_access_status(pc.system());
  EXPECT_FALSE(status.active);
  EXPECT_TRUE(status.needs_relogin);
  pc.groups.push_back(20);
  status = serial_access_status(pc.system());
  EXPECT_TRUE(status.active);
  EXPECT_FALSE(status.needs_relogin);
  // Status queries only read; they never run commands.
  EXPECT_EQ(pc.ran.size(), 1u) << "nothing more to run";

  FakePc denied;
  // Exit code 126 from pkexec is reported as a cancelled password prompt.
  denied.exit_code = 126;
  EXPECT_EQ(grant_serial_access(denied.system()).error().display(),
            "Granting USB port access was cancelled: the administrator password was not given.");
  FakePc bare;
  bare.pkexec = false;
  EXPECT_FALSE(serial_access_status(bare.system()).pkexec_available);
  // Without pkexec, the grant fails before running anything.
  EXPECT_EQ(grant_serial_access(bare.system()).error().display(),
            "pkexec (polkit) not found. Install it with: sudo apt install policykit-1");
  EXPECT_TRUE(bare.ran.empty());
}

TEST(LinuxSetup, WithoutTheFacilitiesTheFixedAnswers) {
  FakePc pc;
  SetupSystem s = pc.system();
  // An unsupported system gives fixed answers whatever the callbacks would report, including
  // `active` true for serial access.
  s.supported = false;
  s.netplan_file = kNetplanFile;
  EXPECT_EQ(write_serial_access_status(serial_access_status(s)),
            R"({"supported":false,"user":"","group":"","active":true,"needs_relogin":false,)"
            R"("pkexec_available":false})");
  EXPECT_EQ(write_keyence_network_status(keyence_network_status(s)),
            R"({"supported":false,"netplan_file":"/etc/netplan/99-keyence-usb.yaml",)"
            R"("netplan_file_exists":false,"pkexec_available":false,"interfaces":[]})");
  // Granting, applying and removing all give the same refusal, and nothing is run.
  for (auto r : {grant_serial_access(s), apply_keyence_netplan(s, "eth0", "1.2.3.4/24"),
                 remove_keyence_netplan(s)}) {
    EXPECT_EQ(r.error().display(), "This setup is only available on Linux.");
  }
  EXPECT_TRUE(pc.ran.empty());
}

TEST(LinuxSetup, ApplyWritesAFixedTemplateThroughAPrivateFileAndRemoveTakesItAway) {
  FakePc pc;
  auto status = keyence_network_status(pc.system());
  ASSERT_EQ(status.interfaces.size(), 2u);
  EXPECT_EQ(status.interfaces[0].name, "enx00e04c680001");
  EXPECT_TRUE(status.interfaces[0].is_usb);
  EXPECT_EQ(status.interfaces[1].ipv4, std::vector<std::string>{"192.168.1.20/24"});
  EXPECT_FALSE(status.netplan_file_exists);

  // Spaces around both values are trimmed, and an address without a prefix gets /24.
  auto applied = apply_keyence_netplan(pc.system(), " enx00e04c680001 ", " 172.16.1.1 ");
  ASSERT_TRUE(applied.ok()) << applied.error().display();
  const std::string target = (pc.dir / "99-keyence-usb.yaml").string();
  EXPECT_EQ(*applied,
            "Fixed IP 172.16.1.1/24 set on enx00e04c680001 (" + target + ") and applied.");
  ASSERT_EQ(pc.ran.size(), 2u);
  // The install command has 12 arguments: the ten checked here, then the staged file at index 10
  // and the target at index 11.
  ASSERT_EQ(pc.ran[0].size(), 12u);
  EXPECT_EQ(std::vector<std::string>(pc.ran[0].begin(), pc.ran[0].begin() + 10),
            (std::vector<std::string>{"/usr/bin/pkexec", "/usr/bin/install", "-m", "600", "-o",
                                      "root", "-g", "root", "-T", "--"}));
  EXPECT_EQ(pc.ran[0][11], target);
  // Netplan is applied only after the install, as the second command.
  EXPECT_EQ(pc.ran[1], (std::vector<std::string>{"/usr/bin/pkexec", "/usr/bin/netplan", "apply"}));
  ASSERT_EQ(pc.staged.size(), 1u);
  // The staged file holds exactly the template text and was created with mode 0600, so only its
  // owner could read it before the install.
  EXPECT_EQ(pc.staged[0], netplan_text("enx00e04c680001", "172.16.1.1/24") + "mode 384");
  EXPECT_NE(pc.staged[0].find("    \"enx00e04c680001\":\n      dhcp4: false\n"), std::string::npos);
  // The staged file is deleted after the install command.
  EXPECT_FALSE(fs::exists(pc.ran[0][10])) << "the staged file is removed";

  // With no target file, remove reports that there is nothing to remove.
  EXPECT_EQ(*remove_keyence_netplan(pc.system()), "There is no " + target + " to remove.");
  test::write_file(target, "x");
  EXPECT_TRUE(keyence_network_status(pc.system()).netplan_file_exists);
  pc.ran.clear();
  ASSERT_TRUE(remove_keyence_netplan(pc.system()).ok());
  // Removal deletes the file with "--" before the path, then applies netplan again.
  EXPECT_EQ(pc.ran, (std::vector<std::vector<std::string>>{
                        {"/usr/bin/pkexec", "/usr/bin/rm", "-f", "--", target},
                        {"/usr/bin/pkexec", "/usr/bin/netplan", "apply"}}));
}

TEST(LinuxSetup, RefusedValuesRunNothing) {
  struct Case {
    const char* interface;
    const char* address;
    const char* error;
  };
  const char* unknown =
      "That network adapter is not one of this PC's wired adapters now. Press Refresh and choose "
      "one from the list.";
  const char* invalid = "Enter a valid IPv4 address with prefix, e.g. 172.16.1.1/24.";
  // Adapter names are checked first, against what is listed now; a malformed name and an unlisted
  // one get the same message. Address rules refuse leading zeros in octets and prefixes, a prefix
  // of 0 or above 32, octets above 255, a missing prefix number, embedded newlines and signs.
  const Case cases[] = {
      {"", "172.16.1.1/24", "Select a network adapter first."},
      {"eth0/../x", "172.16.1.1/24", unknown},
      {"eth0;reboot", "172.16.1.1/24", unknown},
      {"abcdefghijklmnop", "172.16.1.1/24", unknown},  // 16 characters
      {"wlan0", "172.16.1.1/24", unknown},             // well formed, not listed now
      {"eth0", "010.1.1.1/24", invalid},
      {"eth0", "1.2.3.4/33", invalid},
      {"eth0", "1.2.3", invalid},
      {"eth0", "1.2.3.4/8/x", invalid},
      {"eth0", "1.2.3.4/0", invalid},
      {"eth0", "1.2.3.4/", invalid},
      {"eth0", "1.2.3.4/024", invalid},
      {"eth0", "1.2.3.256/24", invalid},
      {"eth0", "1.2.3.4\n/24", invalid},
      {"eth0", "+1.2.3.4/24", invalid},
  };
  for (const Case& c : cases) {
    // A fresh PC per case means an empty `ran` proves that this case ran nothing.
    FakePc pc;
    auto r = apply_keyence_netplan(pc.system(), c.interface, c.address);
    ASSERT_FALSE(r.ok()) << c.interface << " " << c.address;
    EXPECT_EQ(r.error().display(), c.error) << c.interface << " " << c.address;
    EXPECT_TRUE(pc.ran.empty());
  }
  // The canonical form trims spaces and keeps any prefix from 1 to 32, including an all-zero
  // address.
  EXPECT_EQ(canonical_ipv4_with_prefix(" 172.16.1.1/8 "), "172.16.1.1/8");
  EXPECT_EQ(canonical_ipv4_with_prefix("0.0.0.0/32"), "0.0.0.0/32");
  // A colon is allowed in an interface name, but a space is not.
  EXPECT_TRUE(is_interface_name("eth0:1"));
  EXPECT_FALSE(is_interface_name("eth 0"));
}

}  // namespace
}  // namespace bryl
