/*
 * Reads and writes angle limit files in the program's configuration. A file is either an object
 * with one member per PC name, or a single-PC file holding only "Angle", which applies to any PC.
 * limit_file_name limits callers to plain file names ending in .json. save_limit_file rewrites one
 * PC's entry under a process lock and a lock file shared between stations, so entries written by
 * other PCs are kept.
 */
#include "services/station/scan_limits.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <system_error>
#include <variant>

#include "lib/answer.h"
#include "lib/json_tree.h"
#include "lib/text.h"
#include "services/files/atomic_file.h"
#include "services/files/file_bytes.h"
#include "services/records/share_file_lock.h"
#include "services/settings/settings_folders.h"

namespace bryl {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

// Windows opens these names (with any extension) as devices, not files.
bool is_windows_device_name(const std::string& name) {
  // The stem ends at the first dot, then trailing spaces go and it is upper-cased. Example: "com1
  // .txt" becomes "COM1", which matches, while "COM0" and "CONSOLE" do not.
  std::string stem = name.substr(0, name.find('.'));
  while (!stem.empty() && (stem.back() == ' ')) stem.pop_back();
  std::transform(stem.begin(), stem.end(), stem.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  static const std::array<const char*, 4> plain = {"CON", "PRN", "AUX", "NUL"};
  if (std::find(plain.begin(), plain.end(), stem) != plain.end()) return true;
  return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
         stem[3] >= '1' && stem[3] <= '9';
}

// A folder that cannot be written fails the save as an IO error, whichever step found it.
AppError as_io_error(const AppError& error) {
  // A non-IO error keeps its text but becomes an IO error.
  return error.kind() == AppError::Kind::Io ? error : AppError::io(error.display());
}

// A text that is not JSON gives the reader's message.
std::variant<ordered_json, std::string> parse_limit_text(const std::string& text) {
  // The JSON reader would skip a byte-order mark, but such a file is not JSON.
  if (text.starts_with("\xEF\xBB\xBF")) return std::string("expected value at line 1 column 1");
  // The tree reader supplies the error position text; only text it accepts is parsed by nlohmann
  // without exceptions.
  auto tree = parse_json_tree(text);
  if (auto* err = std::get_if<JsonReadError>(&tree)) return describe_read_error(text, *err);
  return ordered_json::parse(text, nullptr, false);
}

}  // namespace

ordered_json empty_limit() {
  ordered_json angle = ordered_json::object();
  angle["Min"] = "";
  angle["Max"] = "";
  ordered_json limit = ordered_json::object();
  limit["Angle"] = std::move(angle);
  return limit;
}

Result<std::string> limit_file_name(const std::string& filename) {
  // Rejects slashes, backslashes, colons, any "..", NUL and device names. Example: "line3" becomes
  // "line3.json", and "line3.json" stays as is.
  const bool plain = filename.find_first_of("/\\:") == std::string::npos &&
                     filename.find("..") == std::string::npos &&
                     filename.find('\0') == std::string::npos && !is_windows_device_name(filename);
  if (!plain) return AppError::message("Limit file name must be a plain file name: " + filename);
  std::string name = filename.ends_with(".json") ? filename : filename + ".json";
  BRYL_TRY_STATUS(refuse_program_file(name, kLimitFile));
  return name;
}

bool is_single_pc_limit_file(const ordered_json& content) {
  // Exactly one member, and it is "Angle".
  return content.is_object() && content.contains("Angle") && content.size() == 1;
}

// This PC's own entry wins; a single-PC file serves every PC; otherwise the empty limit. Example:
// {"PC1":…,"PC2":…} asked for PC3 gives empty Min and Max.
ordered_json limit_settings_for_pc(const ordered_json& content, const std::string& pc_name) {
  if (content.is_object()) {
    if (auto it = content.find(pc_name); it != content.end()) return *it;
    if (is_single_pc_limit_file(content)) return content;
  }
  return empty_limit();
}

Result<ordered_json> get_limit_settings(const std::string& pc_name) {
  // A missing file is not an error: it gives the empty limit and is_configured false.
  BRYL_TRY(text, read_config_file(kLimitFile));
  bool configured = false;
  ordered_json limit = empty_limit();
  if (text) {
    auto parsed = parse_limit_text(*text);
    // Text that is not JSON is treated as an empty object here, so it reads as not configured
    // rather than failing.
    ordered_json content = std::holds_alternative<ordered_json>(parsed)
                               ? std::get<ordered_json>(std::move(parsed))
                               : ordered_json::object();
    configured =
        content.is_object() && (content.contains(pc_name) || is_single_pc_limit_file(content));
    limit = limit_settings_for_pc(content, pc_name);
  }
  ordered_json answer = ordered_json::object();
  answer["pc_name"] = pc_name;
  answer["is_configured"] = configured;
  // An entry for this PC that lacks "Angle" still counts as configured, but answers empty Min and
  // Max.
  answer["Angle"] =
      limit.is_object() && limit.contains("Angle") ? limit["Angle"] : empty_limit()["Angle"];
  return answer;
}

Result<ordered_json> read_limit_file(const std::string& filename, const std::string& pc_name) {
  BRYL_TRY(name, limit_file_name(filename));
  BRYL_TRY(text, read_config_file(name));
  // Unlike get_limit_settings, unparseable text here is reported as a JSON error.
  if (!text) return empty_limit();
  auto parsed = parse_limit_text(*text);
  if (auto* err = std::get_if<std::string>(&parsed)) return AppError::json(*err);
  return limit_settings_for_pc(std::get<ordered_json>(parsed), pc_name);
}

Status save_limit_file(const std::string& filename, const std::string& pc_name,
                       ordered_json payload) {
  BRYL_TRY(name, limit_file_name(filename));
  BRYL_TRY(folder, program_config_folder());
  const fs::path path = folder / name;
  // Two PCs that share the folder would otherwise each drop the other's entry.
  auto process_lock = lock_file_path(path);
  // Taken after the process lock, so threads in this process queue before touching the shared lock
  // file.
  auto station_lock = lock_shared_file(path);
  if (!station_lock.ok()) return as_io_error(station_lock.error());

  // Reading and rewriting through this map sorts the whole file by key.
  std::map<std::string, ordered_json> members;  // ordered by the keys' bytes, as the file wants
  std::error_code ec;
  const auto type = fs::symlink_status(path, ec).type();
  // Anything there that cannot be looked at is read, so that its error stops the save.
  if (type != fs::file_type::not_found) {
    // Reading a folder can answer no bytes instead of failing.
    if (fs::is_directory(path, ec))
      return AppError::io(std::make_error_code(std::errc::is_a_directory));
    BRYL_TRY(text, read_file_bytes(path));
    auto parsed = parse_limit_text(text);
    if (auto* err = std::get_if<std::string>(&parsed)) return AppError::json(*err);
    const ordered_json& content = std::get<ordered_json>(parsed);
    // A single-PC file or a non-object value is not carried over; only this PC's entry is written.
    if (content.is_object() && !is_single_pc_limit_file(content)) {
      for (const auto& [key, value] : content.items()) members[key] = value;
    }
  }
  // Replaces any earlier entry for this PC as a whole.
  members[pc_name] = std::move(payload);

  ordered_json out = ordered_json::object();
  for (auto& [key, value] : members) out[key] = std::move(value);
  // Only the saved text is reported; a failed write becomes an IO error.
  if (auto written = replace_file_contents(path, dump_pretty(out)); !written.ok()) {
    return as_io_error(written.error());
  }
  return ok_status();
}

}  // namespace bryl
