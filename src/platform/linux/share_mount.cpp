/*
 * Connects and disconnects a network share by running a fixed shell script as root through pkexec.
 * Each public call first locates pkexec, sh and the CIFS mount helper, and stops if either of the
 * first two is missing. It then builds an argument list in which every user value is a separate
 * positional argument, while credentials travel on standard input. The script rewrites the
 * persistent mount table around one marked entry and mounts or unmounts the folder. Its exit code
 * and output tail become the error text.
 */
#include "platform/share_mount.h"

#include <unistd.h>

#include <system_error>

#include "lib/app_error.h"
#include "platform/linux/share_helper.h"
#include "platform/process.h"

namespace bryl::platform {

namespace fs = std::filesystem;

namespace {

std::string trim_blanks(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

// Trims blanks and trailing line ends, then keeps only the last 400 characters, so a long log
// still shows its final error.
std::string output_tail(const std::string& output) {
  std::string t = trim_blanks(output);
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
  return t.size() > 400 ? t.substr(t.size() - 400) : t;
}

Status require_tools(const ShareTools& tools) {
  if (tools.pkexec.empty()) {
    return AppError::message(
        "pkexec (polkit) was not found, so the share cannot be connected. Install it with: sudo "
        "apt install policykit-1");
  }
  if (tools.shell.empty()) return AppError::message("The system shell sh was not found.");
  return ok_status();
}

Status run_helper(const PrivilegedCall& call, const char* what) {
  BRYL_TRY(outcome, run_program(call.argv, call.input));
  if (outcome.exit_code == 0) return ok_status();
  // Exit codes 126 and 127 are read as the password prompt being dismissed; any other non-zero
  // code is reported together with the output's tail.
  if (outcome.exit_code == 126 || outcome.exit_code == 127) {
    return AppError::message(std::string(what) +
                             " was cancelled: the administrator password was not given.");
  }
  std::string text =
      std::string(what) + " failed (exit code " + std::to_string(outcome.exit_code) + ")";
  const std::string tail = output_tail(outcome.output);
  return AppError::message(tail.empty() ? text + "." : text + ": " + tail);
}

}  // namespace

bool share_mapping_supported() {
  return true;
}
std::filesystem::path persistent_mount_table() {
  return "/etc/fstab";
}
std::filesystem::path current_mount_table() {
  return "/proc/self/mountinfo";
}

ShareTools find_share_tools() {
  ShareTools tools;
  if (auto p = find_program("pkexec")) tools.pkexec = *p;
  if (auto p = find_program("sh")) tools.shell = *p;
  std::error_code ec;
  // mount.cifs may sit in an sbin folder outside the search path, so both usual places are checked
  // too; ec absorbs errors, which count the file as absent.
  tools.cifs_installed = find_program("mount.cifs").has_value() ||
                         fs::exists("/sbin/mount.cifs", ec) ||
                         fs::exists("/usr/sbin/mount.cifs", ec);
  return tools;
}

// In the script, rewrite_table drops the marker line and the line after it, appends a new marked
// entry when given one, and swaps the table in with mv. At most one mapping is kept, and unmap,
// passing an empty entry, removes it.
const std::string& share_helper_script() {
  // Fixed text: the values arrive as "$2".. and the credentials on standard input, so nothing
  // the page sends is ever read as shell code or as a command-line option.
  static const std::string script = R"(set -eu
umask 077
marker='# bryl-share'
rewrite_table() {
  awk -v m="$marker" 'skip { skip = 0; next } $0 == m { skip = 1; next } { print }' /etc/fstab > /etc/fstab.bryl-new
  if [ -n "${1:-}" ]; then printf '%s\n%s\n' "$marker" "$1" >> /etc/fstab.bryl-new; fi
  chmod 644 /etc/fstab.bryl-new
  mv -f /etc/fstab.bryl-new /etc/fstab
  if command -v systemctl > /dev/null 2>&1; then systemctl daemon-reload || true; fi
}
case "$1" in
map)
  source="$2"; folder="$3"; options="$4"; install="$5"; credentials="$6"
  if [ "$install" = yes ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y cifs-utils
  fi
  mkdir -p /etc/bryl
  cat > "$credentials"
  chmod 600 "$credentials"
  mkdir -p -- "$folder"
  if mountpoint -q -- "$folder"; then umount -- "$folder" || true; fi
  rewrite_table "$source $folder cifs $options 0 0"
  mount -- "$folder"
  ;;
unmap)
  folder="$2"; credentials="$3"
  if mountpoint -q -- "$folder"; then umount -- "$folder"; fi
  rewrite_table ""
  rm -f -- "$credentials"
  ;;
*)
  exit 2
  ;;
esac
)";
  return script;
}

PrivilegedCall build_map_call(const ShareMount& mount, const ShareTools& tools, std::uint32_t uid,
                              std::uint32_t gid) {
  // uid and gid give the mounted files to the calling user rather than root; _netdev and nofail
  // keep startup going when the server cannot be reached.
  const std::string options = "credentials=" + std::string(kShareCredentialsFile) +
                              ",uid=" + std::to_string(uid) + ",gid=" + std::to_string(gid) +
                              ",file_mode=0664,dir_mode=0775,iocharset=utf8,_netdev,nofail";
  PrivilegedCall call;
  // "bryl-share" becomes $0 of the sh -c script, so "map" is $1 and the share source is $2. The
  // fifth value asks the script to install cifs-utils when the helper was not found.
  call.argv = {tools.pkexec.string(),
               tools.shell.string(),
               "-c",
               share_helper_script(),
               "bryl-share",
               "map",
               mount.source,
               mount.mount_point,
               options,
               tools.cifs_installed ? "no" : "yes",
               kShareCredentialsFile};
  // Credentials go on standard input so they never appear in a command line; the domain line is
  // written only when one is set.
  call.input = "username=" + mount.username + "\npassword=" + mount.password + "\n";
  if (!mount.domain.empty()) call.input += "domain=" + mount.domain + "\n";
  return call;
}

PrivilegedCall build_unmap_call(const std::string& mount_point, const ShareTools& tools) {
  PrivilegedCall call;
  call.argv = {tools.pkexec.string(), tools.shell.string(), "-c",
               share_helper_script(), "bryl-share",         "unmap",
               mount_point,           kShareCredentialsFile};
  return call;
}

Status mount_share_persistently(const ShareMount& mount) {
  const ShareTools tools = find_share_tools();
  BRYL_TRY_STATUS(require_tools(tools));
  const auto uid = static_cast<std::uint32_t>(::getuid());
  const auto gid = static_cast<std::uint32_t>(::getgid());
  return run_helper(build_map_call(mount, tools, uid, gid), "Mapping the share");
}

Status unmount_share(const std::string& mount_point) {
  const ShareTools tools = find_share_tools();
  BRYL_TRY_STATUS(require_tools(tools));
  return run_helper(build_unmap_call(mount_point, tools), "Disconnecting the share");
}

}  // namespace bryl::platform
