// The files of one update, all beside the running program: the new file, the archive folder
// named after the running version, the archived file and the replace script.
#pragma once

#include <filesystem>
#include <string>

namespace bryl {

struct UpdatePaths {
  std::filesystem::path folder;          // D
  std::string exe_name;                  // E
  std::string base_name;                 // B
  std::filesystem::path target;          // T
  std::filesystem::path new_file;        // N
  std::filesystem::path archive_folder;  // A
  std::filesystem::path archived_file;   // AF
  std::filesystem::path script;          // S
};

UpdatePaths derive_update_paths(const std::filesystem::path& program,
                                const std::string& running_version, const std::string& script_name);

// Under /usr, /opt, /bin, /sbin or /snap, with "\" read as "/".
bool is_system_install_path(const std::filesystem::path& path);

// Writes ".bryl_write_probe" into the folder and removes it again.
bool can_write_beside(const std::filesystem::path& folder);

}  // namespace bryl
