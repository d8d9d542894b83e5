/*
 * Finds the program file, the folders derived from it, the local cache folder and this PC's name,
 * looking at the environment and disk on every call. read_config_file tries the program's
 * Configuration folder first, then the cache's. It reports an error only when a file is present
 * but cannot be read as UTF-8 in either place. The writable-folder lookups create Configuration
 * folders on demand, and writable_config_folder falls back from beside the program to the cache.
 */
#include "services/settings/settings_folders.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "lib/text.h"
#include "platform/local_app_data.h"
#include "platform/program_path.h"
#include "platform/system_info.h"
#include "services/files/file_bytes.h"

namespace bryl {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> env_text(const char* name) {
  auto raw = platform::env_bytes(name);
  // Bytes that are not valid UTF-8 count as an unset variable.
  if (!raw || !is_valid_utf8(*raw)) return std::nullopt;
  return raw;
}

// A name counts when it is valid text that is not blank; it is used trimmed.
std::optional<std::string> usable_name(const std::optional<std::string>& raw) {
  // The UTF-8 check is repeated because host_name's bytes also come through here, not only
  // env_text's.
  if (!raw || !is_valid_utf8(*raw)) return std::nullopt;
  std::string trimmed = trim_unicode(*raw);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

bool exists_at(const fs::path& p) {
  std::error_code ec;
  // symlink_status makes a dangling link count as present; any error counts as absent.
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

Result<fs::path> ensure_folder(const fs::path& p) {
  // Anything already there is returned as is, even a file that is not a folder.
  if (exists_at(p)) return p;
  std::error_code ec;
  fs::create_directories(p, ec);
  if (ec) return AppError::io(ec);
  return p;
}

}  // namespace

Result<fs::path> program_file() {
  // When APPIMAGE names an existing file, that file stands for the program rather than the running
  // executable.
  if (auto appimage = env_text("APPIMAGE")) {
    std::string trimmed = trim_unicode(*appimage);
    std::error_code ec;
    if (!trimmed.empty() && fs::exists(fs::path(trimmed), ec) && !ec) {
      return fs::path(trimmed);
    }
  }
  return platform::current_executable();
}

Result<fs::path> program_folder() {
  BRYL_TRY(file, program_file());
  // A path with no parent is returned unchanged.
  return file.has_parent_path() ? file.parent_path() : file;
}

Result<fs::path> program_config_folder() {
  BRYL_TRY(folder, program_folder());
  // The folder is created when missing, so a program folder that cannot be written makes this
  // fail.
  return ensure_folder(folder / "Configuration");
}

Result<fs::path> program_format_folder() {
  BRYL_TRY(folder, program_folder());
  // This folder is not created here.
  return folder / "BarTender_Format";
}

Result<fs::path> local_cache_folder() {
  BRYL_TRY(root, platform::local_app_data_folder());
  return root / "BRYL";
}

Result<fs::path> writable_config_folder() {
  auto program = program_config_folder();
  // Any error from the program folder is dropped in favour of the cache.
  if (program.ok()) return program;
  BRYL_TRY(cache, local_cache_folder());
  return ensure_folder(cache / "Configuration");
}

Result<fs::path> cache_config_path(const std::string& file_name) {
  BRYL_TRY(cache, local_cache_folder());
  BRYL_TRY(folder, ensure_folder(cache / "Configuration"));
  return folder / file_name;
}

std::optional<std::string> read_utf8_file(const fs::path& path) {
  auto text = read_file_bytes(path);
  if (!text.ok() || !is_valid_utf8(text.value())) return std::nullopt;
  return std::move(text).value();
}

Result<std::optional<std::string>> read_config_file(const std::string& file_name) {
  BRYL_TRY(folder, program_folder());
  const fs::path program_path = folder / "Configuration" / file_name;
  // The error_code keeps the check from throwing; a failed check counts as no file.
  if (std::error_code ec; fs::is_regular_file(program_path, ec)) {
    // Unreadable or non-UTF-8 text falls through to the cache copy.
    if (auto text = read_utf8_file(program_path)) return std::optional(std::move(*text));
  }
  BRYL_TRY(cache, local_cache_folder());
  const fs::path cache_path = cache / "Configuration" / file_name;
  if (std::error_code ec; fs::is_regular_file(cache_path, ec)) {
    if (auto text = read_utf8_file(cache_path)) return std::optional(std::move(*text));
  }
  // Neither copy was read: something present but unreadable is an error, while a file absent in
  // both places gives an empty result.
  if (exists_at(program_path) || exists_at(cache_path)) {
    return AppError::message("Could not read " + file_name + " at " + program_path.string() +
                             " (local cache also failed)");
  }
  return std::optional<std::string>();
}

std::string this_pc_name() {
  // The first variable that holds valid, non-blank text wins.
  for (const char* name : {"COMPUTERNAME", "HOSTNAME"}) {
    if (auto value = usable_name(platform::env_bytes(name))) return *value;
  }
  // Neither variable reaches a Linux station started from a desktop entry or a service (the shell
  // does not export HOSTNAME), and the stations of one shared program folder must not share one
  // entry of its per-PC settings files.
  if (auto value = usable_name(platform::host_name())) return *value;
  // Last resort, so every station always has some name.
  return "Unknown_PC";
}

}  // namespace bryl
