/*
 * Derives the files of one update from the running program's path and version, and checks the
 * program's folder: whether it lies under a system install prefix and whether a file can be
 * written there. derive_update_paths only works on path text; the two checks look at one folder
 * each.
 */
#include "services/update/update_paths.h"

#include <algorithm>

#include "lib/text.h"
#include "platform/files.h"

namespace bryl {

namespace {

bool ends_with(const std::string& text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

UpdatePaths derive_update_paths(const std::filesystem::path& program,
                                const std::string& running_version,
                                const std::string& script_name) {
  UpdatePaths p;
  p.folder = program.parent_path();
  const std::string name = program.filename().string();
  // An empty or non-UTF-8 file name falls back to "BRYL.exe", so every derived path stays valid
  // UTF-8 text.
  p.exe_name = !name.empty() && is_valid_utf8(name) ? name : "BRYL.exe";
  // For "/home/u/BRYL.AppImage" at version "1.2.0": base_name "bryl", target "/home/u/bryl",
  // new_file "/home/u/BRYL.AppImage.new", archived_file "/home/u/Version_1.2.0/bryl".
  p.base_name =
      ends_with(p.exe_name, ".AppImage") || ends_with(p.exe_name, ".deb") ? "bryl" : p.exe_name;
  p.target = p.folder / p.base_name;
  p.new_file = p.folder / (p.exe_name + ".new");
  p.archive_folder = p.folder / ("Version_" + running_version);
  p.archived_file = p.archive_folder / p.base_name;
  p.script = p.folder / script_name;
  return p;
}

bool is_system_install_path(const std::filesystem::path& path) {
  std::string text = path.string();
  std::replace(text.begin(), text.end(), '\\', '/');
  for (std::string_view prefix : {"/usr/", "/opt/", "/bin/", "/sbin/", "/snap/"}) {
    // rfind with position 0 is a starts-with test; each prefix ends in "/", so "/usrx/..." does
    // not match "/usr/".
    if (text.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

bool can_write_beside(const std::filesystem::path& folder) {
  // Only a zero result from the probe counts as writable.
  return platform::probe_write(folder / ".bryl_write_probe") == 0;
}

}  // namespace bryl
