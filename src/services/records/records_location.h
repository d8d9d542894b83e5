// Where this PC's record files go: next to the program, or into a shared folder, decided afresh
// on every call from records_path.json and a write probe; with per-PC file names while the
// configured shared folder cannot be written.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "lib/json_record.h"
#include "lib/result.h"
#include "services/settings/records_path_config.h"
#include "services/settings/settings_records.h"

namespace bryl {

// The file ensure_writable_folder writes inside a folder to test whether it can be written.
inline constexpr const char* kWriteProbeName = ".bryl_write_probe";
// These subfolder names are used both beside the program and in a shared folder.
inline constexpr const char* kOperationRecordsFolder = "BRYL_Records";
inline constexpr const char* kBarcodeRecordsFolder = "BRYL_Barcode_Records";

using RecordDate = std::chrono::year_month_day;

// The result of resolve_records_base. Local and Unreachable both write beside the program;
// Unreachable also switches today's file names to the per-PC form.
struct RecordsBase {
  enum class Kind { Local, Shared, Unreachable };
  Kind kind = Kind::Local;
  std::string shared;  // the cleaned shared path, for Shared
  bool operator==(const RecordsBase&) const = default;
};

// What records_location reports; the traits below list every field as required under its own name.
struct RecordsPathInfo {
  std::string shared_path;
  std::string mode;
  std::string pc_name;
  std::string local_path;
  std::string exe_dir;
  bool using_shared = false;
  bool configured = false;
  bool running_from_share = false;
  std::string status;
};

template <>
struct RecordTraits<RecordsPathInfo> {
  using T = RecordsPathInfo;
  static constexpr const char* name = "RecordsPathInfo";
  static constexpr auto fields = std::make_tuple(
      required_field("shared_path", &T::shared_path), required_field("mode", &T::mode),
      required_field("pc_name", &T::pc_name), required_field("local_path", &T::local_path),
      required_field("exe_dir", &T::exe_dir), required_field("using_shared", &T::using_shared),
      required_field("configured", &T::configured),
      required_field("running_from_share", &T::running_from_share),
      required_field("status", &T::status));
};

Status store_records_path_config(const RecordsPathConfig& config);

Result<RecordsBase> resolve_records_base();
Status ensure_writable_folder(const std::filesystem::path& path);
std::string path_compare_key(const std::filesystem::path& path);
// Compares by path_compare_key, so two spellings of one existing folder are equal.
bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b);

Result<std::filesystem::path> local_operation_records_folder();
Result<std::filesystem::path> local_barcode_records_folder();
Result<std::filesystem::path> operation_records_folder();
Result<std::filesystem::path> barcode_records_folder();

// Joins the zero-padded year, month and day with `separator`.
std::string format_record_date(const RecordDate& date, char separator);
std::string record_file_name(const RecordDate& date);
// The same as record_file_name, with a double underscore and the sanitized PC name before ".csv".
std::string pc_record_file_name(const RecordDate& date);
std::string sanitize_pc_name(std::string_view name);
RecordDate today_local();

// Each of these also creates today's month folder.
Result<std::filesystem::path> todays_operation_record_path();
Result<std::filesystem::path> todays_barcode_record_path();

Result<RecordsPathInfo> records_location();
// The answer of `test_records_path`.
Result<std::string> test_records_path(const std::string& path);

}  // namespace bryl
