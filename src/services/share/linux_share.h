// The rules of mapping an SMB share into a Linux folder so that it comes back after a restart:
// values from the page are checked here before the system's privileged helper
// (platform/share_mount.h) gets them, and the mount tables are read here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/json_record.h"
#include "lib/result.h"
#include "platform/linux_setup.h"
#include "platform/share_mount.h"
#include "services/settings/settings_records.h"

namespace bryl {

using platform::kDefaultShareMountPoint;
inline constexpr const char* kLinuxOnlyText = platform::kLinuxOnlySetupText;
// The comment line that marks the one mapping this program manages in the mount table.
inline constexpr const char* kShareTableMarker = "# bryl-share";

struct LinuxShareStatus {
  bool supported = false;
  bool pkexec_available = false;
  bool cifs_installed = false;
  std::string default_mount_point = kDefaultShareMountPoint;
  std::string mount_point;
  std::string unc;
  bool mounted = false;
  bool operator==(const LinuxShareStatus&) const = default;
};
template <>
struct RecordTraits<LinuxShareStatus> {
  using T = LinuxShareStatus;
  static constexpr const char* name = "LinuxShareStatus";
  static constexpr auto fields =
      std::make_tuple(required_field("supported", &T::supported),
                      required_field("pkexec_available", &T::pkexec_available),
                      required_field("cifs_installed", &T::cifs_installed),
                      required_field("default_mount_point", &T::default_mount_point),
                      required_field("mount_point", &T::mount_point),
                      required_field("unc", &T::unc), required_field("mounted", &T::mounted));
};

struct ShareMountResult {
  std::string unc;
  std::string mount_point;
  std::string app_path;
  bool app_path_exists = false;
  std::string message;
};
template <>
struct RecordTraits<ShareMountResult> {
  using T = ShareMountResult;
  static constexpr const char* name = "ShareMountResult";
  static constexpr auto fields = std::make_tuple(
      required_field("unc", &T::unc), required_field("mount_point", &T::mount_point),
      required_field("app_path", &T::app_path),
      required_field("app_path_exists", &T::app_path_exists),
      required_field("message", &T::message));
};

// The share named by the page, after checking.
struct ShareTarget {
  std::string server;
  std::string share;    // the share name
  std::string subpath;  // folders below the share, "" or "a/b"
  std::string username;
  std::string password;
  std::string domain;
  std::string mount_point;
  std::string unc() const { return "//" + server + "/" + share; }
};

Result<ShareTarget> validate_share_request(const MapShareRequest& request);
Status validate_mount_point(const std::string& mount_point);

// The share as the mount goes, its source written as the mount table writes it.
platform::ShareMount share_mount_of(const ShareTarget& target);

// The managed mapping as the mount tables describe it.
struct ShareMapping {
  std::string unc;
  std::string mount_point;
  bool mounted = false;
};
ShareMapping read_share_mapping(const std::string& persistent_table,
                                const std::string& current_table);

LinuxShareStatus linux_share_status();
Result<ShareMountResult> map_linux_share(const MapShareRequest& request);
Result<std::string> unmap_linux_share();

}  // namespace bryl
