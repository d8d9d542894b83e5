/*
 * Checks how a Linux share connection is prepared and read back. A typed request is first
 * validated and normalised into a target. The target then becomes a pkexec call whose arguments
 * carry a fixed helper script and whose standard input carries the credentials. The resulting
 * mapping is read back from fstab and mountinfo text. The last test empties PATH so that the
 * status and map commands report the missing tool, and it shows that the request is checked before
 * the tools are looked for.
 */
#include <gtest/gtest.h>

#include "platform/linux/share_helper.h"
#include "services/share/linux_share.h"
#include "support/test_support.h"

namespace bryl {
namespace {

using test::ScopedEnv;

// Gives every field a default so that each case states only what it varies; the arguments go into
// the aggregate in url, user, password, domain, mount-point order.
MapShareRequest request(std::string url, std::string user = "op", std::string password = "p",
                        std::string domain = "", std::string mount = "/mnt/bryl-share") {
  return {std::move(url), std::move(user), std::move(password), std::move(domain),
          std::move(mount)};
}

TEST(LinuxShare, RequestsAreCheckedBeforeAnyCommandLine) {
  struct Case {
    MapShareRequest r;
    const char* error;  // null: accepted
  };
  // The second case shows that the scheme is matched without regard to case and that the empty
  // username is the error reported even though the mount point is empty too. The third shows that
  // a user written inside the URL stands in for an empty username field. The fourth and fifth show
  // that the // form and the backslash form are both accepted.
  const Case cases[] = {
      {request("smb://fs01/BRYL"), nullptr},
      {request("SMB://fs01/BRYL/Line 3/", "", "p", "", ""), "Enter the share username."},
      {request("smb://CORP;op@fs01/BRYL", ""), nullptr},
      {request("//10.0.0.5/BRYL$"), nullptr},
      {request("\\\\fs01\\BRYL"), nullptr},
      {request("   "), "Enter the share URL."},
      {request("http://fs01/BRYL"), "The share URL must look like smb://server/share."},
      {request("smb://fs01"), "The share URL must look like smb://server/share."},
      {request("smb://-o/BRYL"),
       "The server name in the share URL may only hold letters, digits, dots and hyphens."},
      {request("smb://fs01/BRYL,uid=0"),
       "The share and folder names in the share URL may only hold letters, digits, blanks and "
       "the characters . _ - $ +"},
      {request("smb://fs01/../etc"),
       "The share and folder names in the share URL may only hold letters, digits, blanks and "
       "the characters . _ - $ +"},
      {request("smb://fs01/BRYL\n/x"), "The share URL must look like smb://server/share."},
      {request("smb://fs01/BRYL", "op", "pa\nss"),
       "The share username, password and domain must not hold line breaks or other control "
       "characters."},
      {request("smb://fs01/BRYL", "op", "p", "CORP,x"),
       "The domain may only hold letters, digits and the characters . _ -"},
  };
  for (const Case& c : cases) {
    // Each case is validated on its own request, and the first failure's display text must match
    // exactly.
    auto t = validate_share_request(c.r);
    if (c.error) {
      ASSERT_FALSE(t.ok()) << c.r.url;
      EXPECT_EQ(t.error().display(), c.error) << c.r.url;
    } else {
      EXPECT_TRUE(t.ok()) << c.r.url << ": " << t.error().display();
    }
  }
  // Every one of these must be refused: the root and a top-level folder, a system file, a blank, a
  // dot segment, a leading hyphen, a relative path, a comma, a path under /proc and a doubled
  // slash.
  for (const char* mp : {"/", "/mnt", "/etc/fstab", "/mnt/a b", "/mnt/../etc", "/mnt/-o",
                         "relative/x", "/mnt/x,y", "/proc/x", "/mnt//x"}) {
    EXPECT_FALSE(validate_mount_point(mp).ok()) << mp;
  }
  EXPECT_TRUE(validate_mount_point("/mnt/bryl-share").ok());
  EXPECT_TRUE(validate_mount_point("/home/op/records_1").ok());

  // The domain and user in the URL win over the typed username. The trailing slash after the
  // folder and the blanks and slash around the mount point are trimmed, while the password's
  // blanks are kept.
  auto t = validate_share_request(
      request("smb://CORP;op@fs01/BRYL/Line 3/", "ignored", " p ", "", "  /mnt/bryl-share/ "));
  ASSERT_TRUE(t.ok());
  // unc() holds only the server and the share; the folder below the share is kept apart in
  // subpath.
  EXPECT_EQ(t->unc(), "//fs01/BRYL");
  EXPECT_EQ(t->subpath, "Line 3");
  EXPECT_EQ(t->username, "op");
  EXPECT_EQ(t->domain, "CORP");
  EXPECT_EQ(t->password, " p ") << "the password is taken as typed";
  EXPECT_EQ(t->mount_point, "/mnt/bryl-share");
}

TEST(LinuxShare, ThePasswordNeverReachesTheCommandLine) {
  // The password holds a quote, a semicolon and a command substitution, and the searches below
  // look for its first letters in every argument.
  auto target = validate_share_request(
      request("smb://fs01/My Share", "op", "s3cr\"et;$(reboot)", "CORP", "/mnt/bryl-share"));
  ASSERT_TRUE(target.ok());
  platform::ShareTools tools{"/usr/bin/pkexec", "/bin/sh", false};
  // The uid and gid of 1000 come back as uid=1000,gid=1000 in the mount options.
  platform::PrivilegedCall call =
      platform::build_map_call(share_mount_of(*target), tools, 1000, 1000);
  // The slots are pkexec, the shell, -c, the script, the shell's $0, the verb, the UNC, the mount
  // point, the options and the install flag; slots 4 and 10 are not checked here.
  ASSERT_EQ(call.argv.size(), 11u);
  EXPECT_EQ(call.argv[0], "/usr/bin/pkexec");
  EXPECT_EQ(call.argv[1], "/bin/sh");
  EXPECT_EQ(call.argv[2], "-c");
  EXPECT_EQ(call.argv[3], platform::share_helper_script()) << "the script is fixed text";
  EXPECT_EQ(call.argv[5], "map");
  // The blank in the share name is written as \040, the octal escape that fstab uses for a space.
  EXPECT_EQ(call.argv[6], "//fs01/My\\040Share");
  EXPECT_EQ(call.argv[7], "/mnt/bryl-share");
  // The options name a credentials file instead of carrying the username or password.
  EXPECT_EQ(call.argv[8],
            "credentials=/etc/bryl/share.cred,uid=1000,gid=1000,file_mode=0664,dir_mode=0775,"
            "iocharset=utf8,_netdev,nofail");
  // The third ShareTools field is false, and it comes out here as yes.
  EXPECT_EQ(call.argv[9], "yes") << "cifs-utils is installed first when missing";
  for (const auto& arg : call.argv) {
    EXPECT_EQ(arg.find("s3cr"), std::string::npos) << arg;
    EXPECT_EQ(arg.find("CORP"), std::string::npos) << arg;
  }
  // The credentials travel only on standard input, as key=value lines ending in a newline, with
  // the password copied byte for byte.
  EXPECT_EQ(call.input, "username=op\npassword=s3cr\"et;$(reboot)\ndomain=CORP\n");
  // None of the request's values appear in the script, so its text is the same for every request.
  for (const char* value : {"fs01", "My Share", "/mnt/", "uid=", "CORP"}) {
    EXPECT_EQ(platform::share_helper_script().find(value), std::string::npos) << value;
  }
  // Unmapping sends nothing on standard input; it passes the mount point and the credentials file
  // path as arguments, after bryl-share as the shell's $0.
  platform::PrivilegedCall unmap = platform::build_unmap_call("/mnt/bryl-share", tools);
  EXPECT_EQ(unmap.argv, (std::vector<std::string>{
                            "/usr/bin/pkexec", "/bin/sh", "-c", platform::share_helper_script(),
                            "bryl-share", "unmap", "/mnt/bryl-share", "/etc/bryl/share.cred"}));
  EXPECT_TRUE(unmap.input.empty());
}

TEST(LinuxShare, MappingIsReadFromTheMountTables) {
  // The share's fstab line follows a "# bryl-share" marker line and holds the space as \040.
  const std::string fstab =
      "UUID=1 / ext4 defaults 0 1\n# bryl-share\n//fs01/My\\040Share /mnt/bryl-share cifs "
      "credentials=/etc/bryl/share.cred 0 0\n";
  // These are mountinfo lines: the fifth field is the mount point, and the source comes after the
  // " - cifs" separator.
  const std::string mounted =
      "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
      "90 22 0:50 / /mnt/bryl-share rw,relatime shared:1 - cifs //fs01/My\\040Share rw\n";
  ShareMapping m = read_share_mapping(fstab, mounted);
  // The \040 escape is turned back into a space.
  EXPECT_EQ(m.unc, "//fs01/My Share");
  EXPECT_EQ(m.mount_point, "/mnt/bryl-share");
  EXPECT_TRUE(m.mounted);
  // With the same fstab but no cifs line in the mount table, mounted is false.
  EXPECT_FALSE(read_share_mapping(fstab, "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n").mounted);
  // Without the marked fstab entry nothing is reported, even though the mount table shows the
  // share mounted.
  ShareMapping none = read_share_mapping("UUID=1 / ext4 defaults 0 1\n", mounted);
  EXPECT_TRUE(none.unc.empty());
  EXPECT_FALSE(none.mounted);
}

TEST(LinuxShare, WithoutTheToolsTheCommandsSaySo) {
  test::TempDir empty;
  // PATH points at an empty folder, so no pkexec can be found.
  ScopedEnv path("PATH", empty.path().string());
  LinuxShareStatus status = linux_share_status();
  EXPECT_TRUE(status.supported);
  EXPECT_FALSE(status.pkexec_available);
  EXPECT_EQ(status.default_mount_point, "/mnt/bryl-share");
  auto mapped = map_linux_share(request("smb://fs01/BRYL"));
  EXPECT_EQ(mapped.error().display(),
            "pkexec (polkit) was not found, so the share cannot be connected. Install it with: "
            "sudo apt install policykit-1");
  // An /etc mount point fails with the folder message rather than the pkexec one, which shows the
  // order of the checks.
  auto refused = map_linux_share(request("smb://fs01/BRYL", "op", "p", "", "/etc"));
  EXPECT_EQ(refused.error().display().rfind("The Linux folder must be", 0), 0u)
      << "the request is checked before the tools";
}

}  // namespace
}  // namespace bryl
