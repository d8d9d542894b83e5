/*
 * Decides where record files go and what they are named. resolve_records_base rereads the stored
 * path configuration on every call and settles on Local, Shared or Unreachable, probing a shared
 * folder with a write each time. The folder getters and today's-path functions build on that
 * result. Saving settings and testing a path reuse the same cleaning, problem check and write
 * probe. Paths are compared through a canonical, platform-made compare key.
 */
#include "services/records/records_location.h"

#include <ctime>

#include "lib/answer.h"
#include "lib/text.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/local_time.h"
#include "platform/os_error_text.h"
#include "platform/windows_paths.h"
#include "services/files/atomic_file.h"
#include "services/settings/settings_folders.h"

namespace bryl {

namespace fs = std::filesystem;

namespace {

// Only a Shared base puts the kind folder inside the shared path. Local and Unreachable both fall
// back to the program folder, so an unreachable share keeps records beside the program.
Result<fs::path> records_folder_of(const char* kind) {
  BRYL_TRY(base, resolve_records_base());
  if (base.kind == RecordsBase::Kind::Shared) return folder_of_text(base.shared) / kind;
  BRYL_TRY(folder, program_folder());
  return folder / kind;
}

Result<fs::path> todays_path(const char* kind) {
  const RecordDate today = today_local();
  BRYL_TRY(records, records_folder_of(kind));
  const fs::path month = records / format_record_date(today, '-').substr(0, 7);
  std::error_code ec;
  fs::create_directories(month, ec);
  if (ec) return AppError::io(ec);
  auto base = resolve_records_base();
  const bool unreachable = base.ok() && base->kind == RecordsBase::Kind::Unreachable;
  return month / (unreachable ? pc_record_file_name(today) : record_file_name(today));
}

}  // namespace

// Validates, then stores. shared_folder mode needs a path, and any non-empty path must pass
// shared_path_problem. The write probe runs in shared_folder mode, and in auto mode with a path
// unless the program runs from a network folder, where auto keeps records local anyway.
Status store_records_path_config(const RecordsPathConfig& config) {
  BRYL_TRY(config_folder, program_config_folder());
  RecordsPathConfig cleaned{clean_shared_path(config.shared_path),
                            normalize_records_mode(config.mode)};
  if (cleaned.mode == "shared_folder" && cleaned.shared_path.empty()) {
    return AppError::message("Enter a shared folder path, or choose Auto / Next to this program.");
  }
  // Refused in every mode: the configuration copy also looks in the stored folder.
  if (!cleaned.shared_path.empty()) {
    if (auto problem = shared_path_problem(cleaned.shared_path)) {
      return AppError::message(*problem);
    }
  }
  auto folder = program_folder();
  const bool program_on_network = folder.ok() && is_network_path(*folder);
  const bool probe =
      cleaned.mode == "shared_folder" ||
      (cleaned.mode == "auto" && !cleaned.shared_path.empty() && !program_on_network);
  if (probe) BRYL_TRY_STATUS(ensure_writable_folder(folder_of_text(cleaned.shared_path)));
  return write_settings_file(config_folder / kRecordsPathFile, dump_pretty(encode_value(cleaned)));
}

Status ensure_writable_folder(const fs::path& path) {
  // Creation is tried when the path is missing or its status cannot be read; an existing path goes
  // straight to the probe.
  if (std::error_code ec; fs::symlink_status(path, ec).type() == fs::file_type::not_found || ec) {
    std::error_code create_ec;
    fs::create_directories(path, create_ec);
    if (create_ec) {
      return AppError::message("Cannot create shared folder " + path.string() + ": " +
                               os_error_text(create_ec.value()));
    }
  }
  // A nonzero result is an OS error number, turned into text for the message.
  if (const int err = platform::probe_write(path / kWriteProbeName)) {
    return AppError::message("Shared folder is not writable (" + path.string() +
                             "): " + os_error_text(err));
  }
  return ok_status();
}

// Uses the canonical form when the path resolves, else the path as given; the platform compare key
// is built from its UTF-8 text.
std::string path_compare_key(const fs::path& path) {
  std::error_code ec;
  fs::path canonical = fs::canonical(path, ec);
  return platform::windows_compare_key(utf8_lossy((ec ? path : canonical).string()));
}

bool same_folder(const fs::path& a, const fs::path& b) {
  return path_compare_key(a) == path_compare_key(b);
}

Result<fs::path> local_operation_records_folder() {
  BRYL_TRY(folder, program_folder());
  return folder / kOperationRecordsFolder;
}

Result<fs::path> local_barcode_records_folder() {
  BRYL_TRY(folder, program_folder());
  return folder / kBarcodeRecordsFolder;
}

Result<fs::path> operation_records_folder() {
  return records_folder_of(kOperationRecordsFolder);
}

Result<fs::path> barcode_records_folder() {
  return records_folder_of(kBarcodeRecordsFolder);
}

// With '-' this gives YYYY-MM-DD and with '_' YYYY_MM_DD. The year is padded to four digits, and
// month and day to two.
std::string format_record_date(const RecordDate& date, char separator) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%c%02u%c%02u", static_cast<int>(date.year()), separator,
                static_cast<unsigned>(date.month()), separator, static_cast<unsigned>(date.day()));
  return buf;
}

std::string record_file_name(const RecordDate& date) {
  return "Record_" + format_record_date(date, '_') + ".csv";
}

std::string pc_record_file_name(const RecordDate& date) {
  return "Record_" + format_record_date(date, '_') + "__" + sanitize_pc_name(this_pc_name()) +
         ".csv";
}

// Keeps ASCII letters, digits and '-'. Every other character becomes one underscore, and a UTF-8
// lead byte skips its whole sequence. Example: "PC é1" gives "PC__1", because the space and the
// two-byte é each become one underscore. A sequence cut short at the end is taken byte by byte,
// and an empty result becomes "PC".
std::string sanitize_pc_name(std::string_view name) {
  std::string out;
  std::size_t i = 0;
  while (i < name.size()) {
    const auto c = static_cast<unsigned char>(name[i]);
    std::size_t len = 1;
    // One underscore per character, also for a character of several bytes.
    if (c >= 0xF0) {
      len = 4;
    } else if (c >= 0xE0) {
      len = 3;
    } else if (c >= 0xC0) {
      len = 2;
    }
    if (i + len > name.size()) len = 1;
    const bool keep =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    out += keep ? static_cast<char>(c) : '_';
    i += keep ? 1 : len;
  }
  return out.empty() ? "PC" : out;
}

// tm counts years from 1900 and months from 0.
RecordDate today_local() {
  const std::tm tm = platform::local_time(std::time(nullptr));
  return RecordDate{std::chrono::year(tm.tm_year + 1900),
                    std::chrono::month(static_cast<unsigned>(tm.tm_mon + 1)),
                    std::chrono::day(static_cast<unsigned>(tm.tm_mday))};
}

// Checks run in this order. beside_program mode, auto mode while the program runs from a network
// folder, or no shared path gives Local. A path with a reported problem gives Unreachable, and a
// shared path naming the program folder itself gives Local. Otherwise the write probe decides
// between Shared and Unreachable. An unreadable configuration counts as the default one.
Result<RecordsBase> resolve_records_base() {
  auto loaded = load_records_path_config();
  const RecordsPathConfig config = loaded.ok() ? *loaded : RecordsPathConfig{};
  const std::string mode = normalize_records_mode(config.mode);
  BRYL_TRY(folder, program_folder());
  const std::string cleaned = clean_shared_path(config.shared_path);
  if (mode == "beside_program") return RecordsBase{};
  if (mode == "auto" && is_network_path(folder)) return RecordsBase{};
  if (cleaned.empty()) return RecordsBase{};
  if (shared_path_problem(cleaned)) return RecordsBase{RecordsBase::Kind::Unreachable, {}};
  const fs::path shared = folder_of_text(cleaned);
  if (same_folder(shared, folder)) return RecordsBase{};
  if (ensure_writable_folder(shared).ok()) return RecordsBase{RecordsBase::Kind::Shared, cleaned};
  return RecordsBase{RecordsBase::Kind::Unreachable, {}};
}

Result<fs::path> todays_operation_record_path() {
  return todays_path(kOperationRecordsFolder);
}

Result<fs::path> todays_barcode_record_path() {
  return todays_path(kBarcodeRecordsFolder);
}

// Unlike resolve_records_base, this fails when the configuration cannot be read. using_shared is
// true only for Shared, and configured means the stored path is not blank once trimmed.
Result<RecordsPathInfo> records_location() {
  BRYL_TRY(config, load_records_path_config());
  BRYL_TRY(folder, program_folder());
  const bool running_from_share = is_network_path(folder);
  BRYL_TRY(base, resolve_records_base());
  BRYL_TRY(local, local_operation_records_folder());
  std::string status;
  switch (base.kind) {
    case RecordsBase::Kind::Local:
      status = running_from_share
                   ? "This program is running from a network folder. Records stay next to the "
                     "program (" +
                         local.string() + ")."
                   : "Records are stored next to this program (" + local.string() + ").";
      break;
    case RecordsBase::Kind::Shared:
      status = "Using separate shared folder: " + base.shared;
      break;
    case RecordsBase::Kind::Unreachable:
      status = "Shared folder is unreachable (" + config.shared_path +
               "). New 0390 files stay on this PC until the share is back.";
      break;
  }
  RecordsPathInfo info;
  info.shared_path = config.shared_path;
  info.mode = normalize_records_mode(config.mode);
  info.pc_name = this_pc_name();
  info.local_path = local.string();
  info.exe_dir = folder.string();
  info.using_shared = base.kind == RecordsBase::Kind::Shared;
  info.configured = !trim_unicode(config.shared_path).empty();
  info.running_from_share = running_from_share;
  info.status = std::move(status);
  return info;
}

// Checks the path as a save would: cleaned, checked for problems, then created if needed and
// write-probed.
Result<std::string> test_records_path(const std::string& path) {
  const std::string cleaned = clean_shared_path(path);
  if (cleaned.empty()) return AppError::message("Shared folder path is required");
  if (auto problem = shared_path_problem(cleaned)) return AppError::message(*problem);
  BRYL_TRY_STATUS(ensure_writable_folder(folder_of_text(cleaned)));
  return "Shared folder is writable: " + cleaned;
}

}  // namespace bryl
