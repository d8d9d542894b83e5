/*
 * Reads records_path.json and tidies the path and mode texts the operator saved. A failure to read
 * the file is passed on. A missing file, a file that is not JSON or a file that does not match the
 * record all load as the default RecordsPathConfig. shared_path_problem combines folder_of_text
 * with the drive and share helpers to explain why a cleaned path cannot be used on this system.
 */
#include "services/settings/records_path_config.h"

#include "lib/text.h"
#include "platform/drives.h"
#include "platform/share_mount.h"
#include "platform/windows_paths.h"
#include "services/settings/settings_folders.h"

namespace bryl {

namespace fs = std::filesystem;

Result<RecordsPathConfig> load_records_path_config() {
  BRYL_TRY(text, read_config_file(kRecordsPathFile));
  // The JSON reader would skip a byte-order mark, but such a file is not JSON.
  if (!text || text->starts_with("\xEF\xBB\xBF")) return RecordsPathConfig{};
  auto parsed = read_record_text<RecordsPathConfig>(*text);
  // A parse failure is not reported; like a missing file, it yields the defaults.
  if (auto* config = std::get_if<RecordsPathConfig>(&parsed)) return *config;
  return RecordsPathConfig{};
}

std::string normalize_records_mode(std::string_view mode) {
  // Short and long spellings map to the same value, case and edge blanks ignored; any other text,
  // including empty, becomes "auto".
  const std::string m = ascii_lower(trim_unicode(mode));
  if (m == "beside" || m == "beside_program") return "beside_program";
  if (m == "shared" || m == "shared_folder") return "shared_folder";
  return "auto";
}

std::string clean_shared_path(std::string_view path) {
  std::string s = trim_unicode(path);
  while (!s.empty() && (s.back() == '/' || s.back() == '\\')) s.pop_back();
  return s;
}

fs::path folder_of_text(const std::string& text) {
  // Without this, "D:" would be drive-relative and resolve against that drive's current folder.
  if (platform::is_bare_drive(text)) return fs::path(platform::drive_root(text[0]));
  return fs::path(text);
}

bool is_network_path(const fs::path& path) {
  const std::string text = utf8_lossy(path.string());
  if (platform::is_unc_text(text)) return true;
  // A drive letter settles the question by the drive's own kind; mounts are checked only for other
  // paths.
  if (auto letter = platform::drive_letter_of(text)) return platform::drive_is_remote(*letter);
  return platform::is_network_mount(path);
}

std::optional<std::string> shared_path_problem(const std::string& cleaned) {
  // Any path that is absolute here has no problem.
  if (folder_of_text(cleaned).is_absolute()) return std::nullopt;
  const bool unc = platform::is_unc_text(cleaned);
  // MinGW's std::filesystem takes no "\\server\share" for a root, though Windows opens it.
  if (unc && !platform::share_mapping_supported()) return std::nullopt;
  const bool windows_form = unc || platform::drive_letter_of(cleaned).has_value();
  // Where shares can be mapped, a drive-letter or UNC text is taken for a Windows path, and the
  // message points to the mapping page instead.
  if (windows_form && platform::share_mapping_supported()) {
    return cleaned +
           " is a Windows path, which this PC cannot open. Map the share under \"Map network "
           "share (Linux)\" and give the Linux folder it is mounted at (" +
           platform::kDefaultShareMountPoint + " unless another was chosen).";
  }
  // Reached for every other relative text, e.g. "records".
  return "Shared folder path must be a full path, not relative: " + cleaned;
}

}  // namespace bryl
