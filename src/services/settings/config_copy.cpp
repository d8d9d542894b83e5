/*
 * Copies settings files and label-format folders between the program's Configuration folder, the
 * local cache and a shared folder. The file helpers list the plain files of a folder, pick each
 * target name ignoring letter case, and copy a file only when the sizes differ or the target is
 * older, rewriting it through replace_file while holding the path lock. copy_configuration_files
 * filters names by ConfigCopyMode, counts real copies and brings db.key along whenever db.json is
 * copied. local_config_copy is the periodic run and config_copy_task repeats it on a thread pool
 * until stopped. pull_config_from_share is the one-off pull after a share path is saved.
 */
#include "services/settings/config_copy.h"

#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <fstream>
#include <vector>

#include "lib/text.h"
#include "platform/os_error_text.h"
#include "runtime/blocking.h"
#include "services/files/atomic_file.h"
#include "services/settings/db_password.h"
#include "services/settings/program_files.h"
#include "services/settings/program_log.h"
#include "services/settings/records_path_config.h"
#include "services/settings/settings_folders.h"

namespace bryl {

namespace fs = std::filesystem;

namespace {

// symlink_status does not follow links, so a dangling link counts as present; a status error
// counts as absent.
bool exists_at(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

bool is_dir(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// An existing folder is not an error; only a failed creation is.
Status ensure_dir(const fs::path& p) {
  std::error_code ec;
  fs::create_directories(p, ec);
  if (ec) return AppError::io(ec);
  return ok_status();
}

// The plain files directly inside a folder whose names are valid text; empty when it cannot be
// listed.
std::vector<std::pair<fs::path, std::string>> plain_files(const fs::path& folder) {
  // Listing stops at the first iteration error but keeps what was already listed. Entries whose
  // kind cannot be read are skipped.
  std::vector<std::pair<fs::path, std::string>> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  if (ec) return out;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code kind_ec;
    if (!it->is_regular_file(kind_ec)) continue;
    std::string name = it->path().filename().string();
    if (is_valid_utf8(name)) out.emplace_back(it->path(), std::move(name));
  }
  return out;
}

// db.json's password can only be read with the line key beside it, so the key travels with it.
bool copy_companion_key(const fs::path& source_folder, const fs::path& destination_folder,
                        const std::string& copied_name) {
  // Only db.json in any letter case takes the key. Returns true only when db.key was really
  // rewritten: an up-to-date key or a failed copy gives false, and a failure is logged.
  if (ascii_lower(copied_name) != kDbConfigFileName) return false;
  const fs::path key = source_folder / kLineKeyFileName;
  std::error_code ec;
  if (!fs::is_regular_file(key, ec)) return false;
  auto copied = copy_file_if_newer(key, destination_folder / kLineKeyFileName);
  if (!copied.ok()) write_log(copied.error().display());
  return copied.ok() && *copied;
}

// Names are compared ignoring case, as on the stations' file systems: a file of the source
// replaces the destination's file of the same name in another case instead of standing beside it.
fs::path destination_for(const fs::path& folder, const std::string& name) {
  // An exact name is taken first. Otherwise the folder is scanned for the same name in another
  // case, e.g. "DB.JSON" from the source lands on an existing "db.json". A listing error or no
  // match gives folder/name.
  if (exists_at(folder / name)) return folder / name;
  const std::string lower = ascii_lower(name);
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  if (ec) return folder / name;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    if (ascii_lower(it->path().filename().string()) == lower) return it->path();
  }
  return folder / name;
}

// Copies every plain file, with no name filter, so dot files and records_path.json go too. A
// source equal to the destination, or one that is not a folder, does nothing and succeeds. A
// failed file is logged and the loop goes on; only a failure to create the destination fails the
// call.
Status copy_files(const fs::path& source, const fs::path& destination, bool only_missing) {
  if (is_same_path(source, destination) || !is_dir(source)) return ok_status();
  BRYL_TRY_STATUS(ensure_dir(destination));
  for (const auto& [path, name] : plain_files(source)) {
    const fs::path target = destination_for(destination, name);
    if (only_missing && exists_at(target)) continue;
    auto copied = copy_file_if_newer(path, target);
    if (!copied.ok()) {
      write_log(copied.error().display());
    } else if (*copied) {
      copy_companion_key(source, destination, name);
    }
  }
  return ok_status();
}

// The fixed names are compared in lower case. The "Digits" test is case-sensitive on the original
// name and extension, so "A-23 Digits.json" matches but "a-23 digits.json" matches only because it
// is listed.
bool is_known_shared(std::string_view name) {
  static const char* const kNames[] = {kMasterDataCacheFile,
                                       kBarcodeMatrixCacheFile,
                                       "a-23 digits-manual.json",
                                       "b-27 digits-manual.json",
                                       "c-36 digits-manual.json",
                                       "bartender_format.csv",
                                       "bartender_format_23_digit.csv",
                                       "bartender_format_27_digit.csv",
                                       "bartender_format_36_digit.csv",
                                       kWarnCriteriaFile};
  const std::string lower = ascii_lower(name);
  for (const char* known : kNames) {
    if (lower == known) return true;
  }
  if (name.find("Digits") != std::string_view::npos && name.ends_with(".json")) return true;
  return lower.starts_with("bartender_format") && lower.ends_with(".csv");
}

}  // namespace

// fs::canonical needs the path to exist, so a path that cannot be resolved, such as a target not
// yet created, is compared exactly as given.
bool is_same_path(const fs::path& a, const fs::path& b) {
  auto canonical_or_self = [](const fs::path& p) {
    std::error_code ec;
    fs::path c = fs::canonical(p, ec);
    return ec ? p : c;
  };
  return canonical_or_self(a) == canonical_or_self(b);
}

// A folder that cannot be opened, missing or not a folder, counts as empty.
bool is_folder_empty(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  return ec || it == fs::directory_iterator();
}

bool config_copy_takes(ConfigCopyMode mode, std::string_view name) {
  // Names starting with a dot are never taken, in any mode.
  if (name.starts_with('.')) return false;
  const std::string lower = ascii_lower(name);
  switch (mode) {
    case ConfigCopyMode::SettingsFiles:
      // .json and .csv match in any case, but db.key only as spelled.
      return lower.ends_with(".json") || lower.ends_with(".csv") || name == kLineKeyFileName;
    case ConfigCopyMode::KnownShared:
      // records_path.json is left out of both shared modes.
      return lower != kRecordsPathFile && is_known_shared(name);
    case ConfigCopyMode::AllFiles:
      return lower != kRecordsPathFile;
  }
  // Reached only for a value outside the enum.
  return false;
}

// Gives false without copying when both paths are the same file, or when the sizes are equal and
// the target was written no earlier than the source. Any error reading a size or time leads to a
// copy. Example: 120 and 121 bytes copy whatever the times; 120 and 120 with a newer target are
// skipped.
Result<bool> copy_file_if_newer(const fs::path& source, const fs::path& destination) {
  if (is_same_path(source, destination)) return false;
  std::error_code src_ec, dst_ec;
  const auto src_size = fs::file_size(source, src_ec);
  const auto dst_size = fs::file_size(destination, dst_ec);
  if (!src_ec && !dst_ec && src_size == dst_size) {
    std::error_code t1, t2;
    const auto src_time = fs::last_write_time(source, t1);
    const auto dst_time = fs::last_write_time(destination, t2);
    if (!t1 && !t2 && dst_time >= src_time) return false;
  }
  if (destination.has_parent_path()) BRYL_TRY_STATUS(ensure_dir(destination.parent_path()));
  auto fail = [&](const std::string& why) {
    return AppError::message("Copy " + source.string() + " \u2192 " + destination.string() + ": " +
                             why);
  };
  // The source is opened before the lock is taken; a failure is reported with the errno text.
  std::ifstream in(source, std::ios::binary);
  if (!in) return fail(os_error_text(errno));
  // The lock is held until the function returns, covering the whole replacement.
  auto lock = lock_file_path(destination);
  Status written = replace_file(destination, [&](FileSink& sink) -> Status {
    char buffer[1 << 15];
    // The read loop ends on end of file or failure; end of file also sets failbit, so bad() alone
    // marks a real read error.
    while (in) {
      in.read(buffer, sizeof buffer);
      if (in.gcount() > 0) {
        BRYL_TRY_STATUS(sink.write(std::string_view(buffer, static_cast<size_t>(in.gcount()))));
      }
    }
    if (in.bad()) return AppError::io(os_error_text(errno));
    return ok_status();
  });
  if (!written.ok()) return fail(written.error().payload());
  return true;
}

Status copy_folder_files(const fs::path& source, const fs::path& destination) {
  return copy_files(source, destination, false);
}

Status copy_missing_files(const fs::path& source, const fs::path& destination) {
  return copy_files(source, destination, true);
}

// The count is files actually rewritten plus each db.key brought along with db.json. In
// SettingsFiles mode db.key is also listed by itself, but whichever copy comes second finds it up
// to date, so it counts once. Failed files are logged and skipped; only creating the destination
// can fail the call.
Result<std::uint32_t> copy_configuration_files(const fs::path& source, const fs::path& destination,
                                               ConfigCopyMode mode, bool only_missing) {
  if (is_same_path(source, destination)) return std::uint32_t{0};
  BRYL_TRY_STATUS(ensure_dir(destination));
  std::uint32_t count = 0;
  for (const auto& [path, name] : plain_files(source)) {
    if (!config_copy_takes(mode, name)) continue;
    const fs::path target = destination_for(destination, name);
    if (only_missing && exists_at(target)) continue;
    auto copied = copy_file_if_newer(path, target);
    if (!copied.ok()) {
      write_log(copied.error().display());
      continue;
    }
    if (*copied) {
      ++count;
      if (copy_companion_key(source, destination, name)) ++count;
    }
  }
  return count;
}

// "Folder Label Format" from bartender_config.json is used only when it is a string that, trimmed,
// names an existing folder. A missing file, bad JSON, a missing or non-string key or a missing
// folder all fall back to program_format_folder, which is not checked to exist.
OptionalPath configured_format_folder() {
  auto text = read_config_file(kBartenderConfigFile);
  if (text.ok() && *text) {
    try {
      auto json = nlohmann::json::parse(**text);
      if (json.is_object()) {
        auto it = json.find("Folder Label Format");
        if (it != json.end() && it->is_string()) {
          const std::string value = trim_unicode(it->get<std::string>());
          if (!value.empty() && is_dir(folder_of_text(value))) return folder_of_text(value);
        }
      }
    } catch (const std::exception&) {
    }
  }
  auto fallback = program_format_folder();
  if (!fallback.ok()) return std::nullopt;
  return *fallback;
}

// The path must exist. A "Configuration" child folder is preferred; next the path itself when its
// last part is "configuration" in any case; last the path when it holds any of the marker files.
OptionalPath find_config_folder(const fs::path& path) {
  if (!exists_at(path)) return std::nullopt;
  if (is_dir(path / "Configuration")) return path / "Configuration";
  if (!is_dir(path)) return std::nullopt;
  fs::path last = path.filename();
  // A trailing separator leaves filename() empty: for "share/Configuration/" the parent path is
  // "share/Configuration", whose filename is then tested.
  if (last.empty()) last = path.parent_path().filename();
  if (ascii_lower(last.string()) == "configuration") return path;
  static const char* const kMarkers[] = {
      kDbConfigFileName,    kMasterDataCacheFile, kBarcodeMatrixCacheFile,
      kBartenderConfigFile, kLimitFile,           kWarnCriteriaFile};
  for (const char* marker : kMarkers) {
    std::error_code ec;
    // symlink_status is used, so a link to a marker file does not count.
    if (fs::is_regular_file(fs::symlink_status(path / marker, ec))) return path;
  }
  return std::nullopt;
}

// A network format folder is tried first through its parent; if no Configuration folder is found
// there, the shared path of records_path.json is tried, cleaned and checked first.
OptionalPath shared_config_folder() {
  if (auto format = configured_format_folder();
      format && is_network_path(*format) && format->has_parent_path()) {
    if (auto found = find_config_folder(format->parent_path())) return found;
  }
  auto config = load_records_path_config();
  if (!config.ok()) return std::nullopt;
  const std::string shared = clean_shared_path(config->shared_path);
  if (shared.empty() || shared_path_problem(shared)) return std::nullopt;
  return find_config_folder(folder_of_text(shared));
}

// Each destination gets two passes: the known shared files replace older copies, then every other
// taken file is added only where missing. The result counts the program folder only; the cache
// counts are dropped. An error in the program folder passes stops before the cache is touched.
Result<std::uint32_t> pull_shared_configuration(const fs::path& shared,
                                                const fs::path& program_config,
                                                const fs::path& cache_config) {
  BRYL_TRY(first,
           copy_configuration_files(shared, program_config, ConfigCopyMode::KnownShared, false));
  BRYL_TRY(second,
           copy_configuration_files(shared, program_config, ConfigCopyMode::AllFiles, true));
  BRYL_TRY(cache_first,
           copy_configuration_files(shared, cache_config, ConfigCopyMode::KnownShared, false));
  BRYL_TRY(cache_second,
           copy_configuration_files(shared, cache_config, ConfigCopyMode::AllFiles, true));
  (void)cache_first;
  (void)cache_second;
  return first + second;
}

Status local_config_copy() {
  BRYL_TRY(folder, program_folder());
  const bool program_on_network = is_network_path(folder);
  const fs::path program_config = folder / "Configuration";
  BRYL_TRY(cache, local_cache_folder());
  const fs::path cache_config = cache / "Configuration";
  const fs::path cache_format = cache / "BarTender_Format";

  // Program settings go to the cache, replacing older copies.
  if (is_dir(program_config)) {
    BRYL_TRY(copied, copy_configuration_files(program_config, cache_config,
                                              ConfigCopyMode::SettingsFiles, false));
    (void)copied;
  }

  auto format = configured_format_folder();
  if (format && is_dir(*format)) {
    BRYL_TRY_STATUS(copy_folder_files(*format, cache_format));
    // A program folder on the network stops here: no shared pull and no filling of program
    // folders.
    if (program_on_network) return ok_status();
    // A network format folder is also mirrored into the program's own format folder.
    if (is_network_path(*format)) {
      BRYL_TRY(program_format, program_format_folder());
      BRYL_TRY_STATUS(copy_folder_files(*format, program_format));
    }
  } else {
    // No usable format folder: the program's own one, when it exists, goes to the cache instead.
    auto program_format = program_format_folder();
    if (program_format.ok() && is_dir(*program_format)) {
      BRYL_TRY_STATUS(copy_folder_files(*program_format, cache_format));
    }
    if (program_on_network) return ok_status();
  }

  // The pulled count is not used here.
  if (auto shared = shared_config_folder()) {
    BRYL_TRY(pulled, pull_shared_configuration(*shared, program_config, cache_config));
    (void)pulled;
  }

  BRYL_TRY(program_format, program_format_folder());
  // The program's format folder is filled from the cache only when it is missing or empty, so its
  // existing formats are never replaced.
  if (is_dir(cache_format) && (!exists_at(program_format) || is_folder_empty(program_format))) {
    BRYL_TRY_STATUS(copy_folder_files(cache_format, program_format));
  }
  // Last, the program Configuration folder gains any cache file it lacks; none of its files are
  // overwritten.
  return copy_missing_files(cache_config, program_config);
}

Result<ConfigCopyResult> pull_config_from_share() {
  auto loaded = load_records_path_config();
  // An unreadable records_path.json is read as the default record.
  const RecordsPathConfig config = loaded.ok() ? *loaded : RecordsPathConfig{};
  const std::string shared = trim_unicode(config.shared_path);
  // An empty share path, or mode "beside_program", copies nothing and still succeeds.
  if (shared.empty() || config.mode == "beside_program") {
    return ConfigCopyResult{0, "", "Share path saved."};
  }
  auto found = find_config_folder(folder_of_text(shared));
  if (!found) {
    return AppError::message("Share path saved, but no Configuration folder was found at " +
                             shared + " or " + shared +
                             "/Configuration. Check the shared folder path.");
  }
  BRYL_TRY(folder, program_folder());
  BRYL_TRY(cache, local_cache_folder());
  BRYL_TRY(count,
           pull_shared_configuration(*found, folder / "Configuration", cache / "Configuration"));
  BRYL_TRY(program_format, program_format_folder());
  // For a found folder "share/Configuration" the formats are taken from "share/BarTender_Format",
  // and only into a program format folder that is missing or empty.
  if (found->has_parent_path()) {
    const fs::path shared_format = found->parent_path() / "BarTender_Format";
    if (is_dir(shared_format) && (!exists_at(program_format) || is_folder_empty(program_format))) {
      BRYL_TRY_STATUS(copy_folder_files(shared_format, program_format));
    }
  }
  const std::string source = found->string();
  write_log("Pulled " + std::to_string(count) + " Configuration file(s) from " + source);
  return ConfigCopyResult{count, source,
                          "Share path saved. Copied " + std::to_string(count) +
                              " setting file(s) from " + source + "."};
}

asio::awaitable<void> config_copy_task(asio::thread_pool& pool,
                                       std::chrono::steady_clock::duration period,
                                       std::shared_ptr<std::atomic<bool>> stop) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  // A null stop pointer never stops the loop; the flag is checked only before each run.
  while (!(stop && stop->load())) {
    // The job reports its own crash as text, so a failing run never ends the loop.
    auto outcome = co_await run_blocking(pool, []() -> std::pair<bool, std::string> {
      try {
        Status run = local_config_copy();
        if (!run.ok()) return {true, run.error().display()};
        return {true, {}};
      } catch (const std::exception& e) {
        return {false, e.what()};
      } catch (...) {
        return {false, "unknown failure"};
      }
    });
    // first is false only when the job threw; true with text means the run returned an error.
    if (!outcome.first) {
      write_log("Config/BarTender local copy task: " + outcome.second);
    } else if (!outcome.second.empty()) {
      write_log("Config/BarTender local copy: " + outcome.second);
    }
    timer.expires_after(period);
    std::error_code ec;
    // Wait errors are swallowed, so a cancelled wait goes straight on to the stop check and the
    // next run.
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  }
}

}  // namespace bryl
