/*
 * Turns the share page's input into a checked ShareTarget and hands it to the platform mount
 * helper. It also reads the persistent and current mount tables to report or remove the one
 * mapping this program manages. validate_share_request parses the URL, credentials and mount
 * point; share_mount_of escapes the source the way the mount table writes it. read_share_mapping
 * finds the entry after kShareTableMarker and looks up its mount point in the current table, and
 * both status and unmap build on it. Where share mapping is unsupported, map and unmap fail with
 * kLinuxOnlyText, and status reports supported as false.
 */
#include "services/share/linux_share.h"

#include <sstream>

#include "platform/share_mount.h"
#include "services/settings/settings_folders.h"

namespace bryl {

namespace fs = std::filesystem;

namespace {

bool is_alnum(char c) {
  // ASCII letters and digits only, whatever the locale.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool has_control(std::string_view s) {
  for (unsigned char c : s) {
    // Bytes below 0x20 and DEL count as control; bytes from 0x80 pass, so UTF-8 text is accepted.
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

bool valid_server(std::string_view s) {
  // A full host name may hold at most 253 characters; a leading '-' or '.' is refused before the
  // character check.
  if (s.empty() || s.size() > 253 || s.front() == '-' || s.front() == '.') return false;
  for (char c : s) {
    if (!is_alnum(c) && c != '.' && c != '-') return false;
  }
  return true;
}

// Share and folder names: what Windows and NAS shares commonly use, and nothing that could end
// a field of the mount table or start an option.
bool valid_share_component(std::string_view s) {
  // Empty, ".", "..", a leading '-' and blanks at either end are refused before the character
  // check.
  if (s.empty() || s == "." || s == ".." || s.front() == '-' || s.front() == ' ' ||
      s.back() == ' ') {
    return false;
  }
  for (char c : s) {
    if (!is_alnum(c) && c != ' ' && c != '.' && c != '_' && c != '-' && c != '$' && c != '+') {
      return false;
    }
  }
  return true;
}

bool valid_domain(std::string_view s) {
  // Called only with non-empty text, as front() requires.
  if (s.front() == '-') return false;
  for (char c : s) {
    if (!is_alnum(c) && c != '.' && c != '_' && c != '-') return false;
  }
  return true;
}

std::vector<std::string> split(std::string_view s, char sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    std::size_t pos = s.find(sep, start);
    // Each separator ends a field, so "a//b" gives {"a","","b"} and "" gives {""}; callers refuse
    // the empty fields.
    out.emplace_back(s.substr(start, pos == std::string_view::npos ? s.npos : pos - start));
    if (pos == std::string_view::npos) return out;
    start = pos + 1;
  }
}

std::string trim_ascii(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

// Mount tables write a blank, a tab, a newline and a backslash as octal escapes.
std::string table_escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case ' ':
        out += "\\040";
        break;
      case '\t':
        out += "\\011";
        break;
      // Escaping the newline keeps a value on a single table line.
      case '\n':
        out += "\\012";
        break;
      case '\\':
        out += "\\134";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string table_unescape(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A backslash followed by three octal digits becomes one byte, e.g. "a\\040b" becomes "a b";
    // any other text is copied unchanged.
    if (s[i] == '\\' && i + 3 < s.size()) {
      const std::string_view digits = s.substr(i + 1, 3);
      if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string_view::npos) {
        out += static_cast<char>(std::stoi(std::string(digits), nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  std::string f;
  while (in >> f) out.push_back(f);
  return out;
}

std::string read_text(const fs::path& path) {
  auto text = read_utf8_file(path);
  return text ? *text : std::string();
}

AppError linux_only() {
  return AppError::message(kLinuxOnlyText);
}

}  // namespace

Status validate_mount_point(const std::string& mount_point) {
  // Each root ends in '/', so "/mnt" itself and names such as "/mntx" are not rooted.
  static const char* const kRoots[] = {"/mnt/", "/media/", "/srv/", "/home/", "/opt/"};
  const auto refuse = [] {
    return AppError::message(
        "The Linux folder must be an absolute folder under /mnt, /media, /srv, /home or /opt, "
        "made of letters, digits and the characters . _ -");
  };
  bool rooted = false;
  for (const char* root : kRoots) rooted = rooted || mount_point.starts_with(root);
  if (!rooted || mount_point.size() > 255) return refuse();
  // The leading '/' is skipped, so "/mnt/share" gives {"mnt","share"}. A trailing or doubled slash
  // leaves an empty part, which is refused below.
  auto parts = split(std::string_view(mount_point).substr(1), '/');
  // At least one folder below the root is needed; "/mnt/" alone fails here or as an empty part.
  if (parts.size() < 2) return refuse();
  for (const auto& part : parts) {
    if (part.empty() || part == "." || part == ".." || part.front() == '-') return refuse();
    for (char c : part) {
      if (!is_alnum(c) && c != '.' && c != '_' && c != '-') return refuse();
    }
  }
  return ok_status();
}

Result<ShareTarget> validate_share_request(const MapShareRequest& request) {
  ShareTarget target;
  std::string url = trim_ascii(request.url);
  if (url.empty()) return AppError::message("Enter the share URL.");
  for (char& c : url) {
    // Backslashes become slashes, so "\\\\srv\\share" reads as "//srv/share".
    if (c == '\\') c = '/';
  }
  const auto bad_url = [] {
    return AppError::message("The share URL must look like smb://server/share.");
  };
  // substr copes with URLs shorter than six characters, and the scheme is compared without case.
  std::string lower = url.substr(0, 6);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string_view rest = url;
  if (lower == "smb://") {
    rest.remove_prefix(6);
  } else if (url.starts_with("//")) {
    rest.remove_prefix(2);
  } else {
    return bad_url();
  }
  if (has_control(rest)) return bad_url();
  std::string user_from_url;
  const std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    user_from_url = std::string(authority.substr(0, at));
    authority.remove_prefix(at + 1);
  }
  // A URL with no slash after the server names no share.
  if (slash == std::string_view::npos) return bad_url();
  target.server = std::string(authority);
  if (!valid_server(target.server)) {
    return AppError::message(
        "The server name in the share URL may only hold letters, digits, dots and hyphens.");
  }
  std::string_view path = rest.substr(slash + 1);
  while (path.ends_with('/')) path.remove_suffix(1);
  auto parts = split(path, '/');
  for (const auto& part : parts) {
    if (!valid_share_component(part)) {
      return AppError::message(
          "The share and folder names in the share URL may only hold letters, digits, blanks "
          "and the characters . _ - $ +");
    }
  }
  target.share = parts.front();
  for (std::size_t i = 1; i < parts.size(); ++i) {
    target.subpath += (i > 1 ? "/" : "") + parts[i];
  }

  // A user named in the URL wins over the form's username field.
  std::string user = user_from_url.empty() ? trim_ascii(request.username) : user_from_url;
  std::string domain = trim_ascii(request.domain);
  // "DOM;me" becomes user "me" with domain "DOM", unless the domain field was filled, in which
  // case that field is kept.
  if (auto semi = user.find(';'); semi != std::string::npos) {
    if (domain.empty()) domain = user.substr(0, semi);
    user = user.substr(semi + 1);
  }
  if (user.empty()) return AppError::message("Enter the share username.");
  // The password is checked but not trimmed, so its blanks are kept.
  if (has_control(user) || has_control(request.password) || has_control(domain)) {
    return AppError::message(
        "The share username, password and domain must not hold line breaks or other control "
        "characters.");
  }
  if (!domain.empty() && !valid_domain(domain)) {
    return AppError::message("The domain may only hold letters, digits and the characters . _ -");
  }
  target.username = std::move(user);
  target.password = request.password;
  target.domain = std::move(domain);
  target.mount_point = trim_ascii(request.mount_point);
  if (target.mount_point.empty()) target.mount_point = kDefaultShareMountPoint;
  // size > 1 keeps "/" itself, which validate_mount_point then refuses.
  while (target.mount_point.size() > 1 && target.mount_point.ends_with('/')) {
    target.mount_point.pop_back();
  }
  BRYL_TRY_STATUS(validate_mount_point(target.mount_point));
  return target;
}

platform::ShareMount share_mount_of(const ShareTarget& target) {
  // Only the source needs escaping: the mount point's allowed characters have no table escapes.
  return {table_escape(target.unc()), target.mount_point, target.username, target.password,
          target.domain};
}

ShareMapping read_share_mapping(const std::string& persistent_table,
                                const std::string& current_table) {
  ShareMapping mapping;
  std::istringstream table(persistent_table);
  std::string line;
  // The marker comment flags the line after it as the managed entry.
  bool next_is_ours = false;
  while (std::getline(table, line)) {
    // Drops a carriage return left by a table saved with Windows line ends.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (next_is_ours) {
      auto f = fields_of(line);
      // A marked line with fewer than two fields is skipped; with several markers, the last
      // complete entry wins.
      if (f.size() >= 2) {
        mapping.unc = table_unescape(f[0]);
        mapping.mount_point = table_unescape(f[1]);
      }
      next_is_ours = false;
      continue;
    }
    next_is_ours = line == kShareTableMarker;
  }
  // Without a managed entry there is nothing to look up, and mounted stays false.
  if (mapping.mount_point.empty()) return mapping;
  std::istringstream mounts(current_table);
  while (std::getline(mounts, line)) {
    auto f = fields_of(line);
    // In the layout read here, the fifth field is the mount point and the file system type follows
    // a lone "-" after the optional fields.
    if (f.size() < 5 || table_unescape(f[4]) != mapping.mount_point) continue;
    for (std::size_t i = 5; i + 1 < f.size(); ++i) {
      if (f[i] == "-") {
        const std::string& type = f[i + 1];
        // Only cifs or smb3 counts; another file system at the same folder leaves mounted false
        // and the search goes on.
        mapping.mounted = type == "cifs" || type == "smb3";
        break;
      }
    }
    if (mapping.mounted) break;
  }
  return mapping;
}

LinuxShareStatus linux_share_status() {
  LinuxShareStatus status;
  // Unsupported: no error, just supported left false and the other fields at their defaults.
  if (!platform::share_mapping_supported()) return status;
  const platform::ShareTools tools = platform::find_share_tools();
  status.supported = true;
  // An empty path means pkexec was not found.
  status.pkexec_available = !tools.pkexec.empty();
  status.cifs_installed = tools.cifs_installed;
  const ShareMapping mapping = read_share_mapping(read_text(platform::persistent_mount_table()),
                                                  read_text(platform::current_mount_table()));
  status.mount_point = mapping.mount_point;
  status.unc = mapping.unc;
  status.mounted = mapping.mounted;
  return status;
}

Result<ShareMountResult> map_linux_share(const MapShareRequest& request) {
  if (!platform::share_mapping_supported()) return linux_only();
  BRYL_TRY(target, validate_share_request(request));
  // The mount is attempted only after every check has passed; its failure returns that error and
  // no result.
  BRYL_TRY_STATUS(platform::mount_share_persistently(share_mount_of(target)));
  ShareMountResult result;
  result.unc = target.unc();
  result.mount_point = target.mount_point;
  result.app_path =
      target.subpath.empty() ? target.mount_point : target.mount_point + "/" + target.subpath;
  std::error_code ec;
  // The error_code keeps the check from throwing; an unreadable folder counts as missing, and the
  // mount still counts as made.
  result.app_path_exists = fs::is_directory(result.app_path, ec);
  result.message = "Share " + result.unc + " is connected at " + result.mount_point +
                   " and reconnects after restart.";
  if (!result.app_path_exists)
    result.message += " The folder " + result.app_path + " was not found.";
  return result;
}

Result<std::string> unmap_linux_share() {
  if (!platform::share_mapping_supported()) return linux_only();
  const ShareMapping mapping = read_share_mapping(read_text(platform::persistent_mount_table()),
                                                  read_text(platform::current_mount_table()));
  if (mapping.mount_point.empty()) {
    return AppError::message("No share is mapped by this program.");
  }
  // A table entry someone edited by hand is checked like a new request before it is used.
  BRYL_TRY_STATUS(validate_mount_point(mapping.mount_point));
  BRYL_TRY_STATUS(platform::unmount_share(mapping.mount_point));
  return "Share " + mapping.unc + " was disconnected from " + mapping.mount_point +
         " and will not reconnect after restart.";
}

}  // namespace bryl
