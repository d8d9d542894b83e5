/*
 * Finds the folders that may hold BarTender documents and searches them in order.
 * bartender_format_folders builds the ordered list on each call; list_btw_files gathers .btw names
 * from it, and resolve_format_path falls back to it when the given path is not a file.
 */
#include "services/labels/label_formats.h"

#include <algorithm>
#include <set>
#include <system_error>

#include "lib/text.h"
#include "services/settings/config_copy.h"
#include "services/settings/settings_folders.h"

namespace bryl {

namespace fs = std::filesystem;

namespace {

void push_existing_folder(std::vector<fs::path>& folders, const fs::path& candidate) {
  std::error_code ec;
  // A folder that cannot be checked counts as missing; same-path duplicates are kept once, the
  // earliest winning.
  if (!fs::is_directory(candidate, ec)) return;
  for (const auto& known : folders) {
    if (is_same_path(known, candidate)) return;
  }
  folders.push_back(candidate);
}

// The page may send either separator, whatever system the station runs on.
std::string file_name_of(const std::string& path) {
  // "C:\a\b.btw" and "a/b.btw" both give "b.btw"; a path ending in a separator gives "".
  const auto cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

std::vector<fs::path> bartender_format_folders(const std::string& folder_text) {
  std::vector<fs::path> folders;
  const std::string given = trim_unicode(folder_text);
  if (!given.empty()) push_existing_folder(folders, fs::path(given));
  // A program or cache folder that cannot be found is skipped.
  if (auto program = program_format_folder(); program.ok()) push_existing_folder(folders, *program);
  if (auto cache = local_cache_folder(); cache.ok()) {
    push_existing_folder(folders, *cache / "BarTender_Format");
  }
  return folders;
}

Result<std::vector<std::string>> list_btw_files(const std::string& folder_path) {
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (const auto& folder : bartender_format_folders(folder_path)) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      const fs::path& entry = it->path();
      // The extension is compared exactly as written.
      if (entry.extension() != ".btw") continue;
      std::string name = entry.filename().string();
      // Names that are not valid UTF-8 are skipped; a name met again in a later folder is dropped.
      if (!is_valid_utf8(name) || !seen.insert(name).second) continue;
      names.push_back(std::move(name));
    }
  }
  // The error comes only when no name was found and the given path is no folder, so a blank path
  // with files elsewhere succeeds.
  if (names.empty()) {
    std::error_code ec;
    if (!fs::is_directory(fs::path(folder_path), ec)) {
      return AppError::message("Path is not a directory");
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string resolve_format_path(const std::string& format_path) {
  std::error_code ec;
  if (fs::is_regular_file(fs::path(format_path), ec)) return format_path;
  const std::string name = file_name_of(format_path);
  if (name.empty()) return format_path;
  // Only the program and cache folders are searched here, not a folder named by the page.
  for (const auto& folder : bartender_format_folders("")) {
    const fs::path copy = folder / name;
    if (fs::is_regular_file(copy, ec)) return copy.string();
  }
  return format_path;
}

}  // namespace bryl
