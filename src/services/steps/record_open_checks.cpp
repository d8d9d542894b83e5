/*
 * Decides whether an operation or barcode record file of a date, or of the day before, cannot be
 * opened for writing, by listing the files of both days and probing each one. Both public checks
 * share one helper and differ only in the listing function they pass. An empty probe falls back to
 * the platform's writability test.
 */
#include "services/steps/record_open_checks.h"

#include <algorithm>

#include "platform/file_open_probe.h"
#include "services/records/record_files.h"

namespace bryl {

namespace fs = std::filesystem;

namespace {

Result<bool> any_file_is_open(std::string_view file_name, const OpenProbe& probe,
                              const std::function<std::vector<fs::path>(const RecordDate&)>& list) {
  BRYL_TRY(date, parse_record_file_name(file_name));
  // When the caller passes no probe, the platform test is used; either way the loop stops at the
  // first file that fails it.
  const OpenProbe& can_write = probe ? probe : OpenProbe(platform::can_open_for_writing);
  for (const auto& day : date_and_day_before(date)) {
    for (const auto& path : list(day)) {
      if (!can_write(path)) return true;
    }
  }
  return false;
}

}  // namespace

std::vector<fs::path> list_barcode_record_files_for_date(const RecordDate& date) {
  std::vector<fs::path> out;
  auto active = barcode_records_folder();
  if (active.ok()) out = list_record_files_in_folder(*active, date);
  auto local = local_barcode_records_folder();
  // The program folder is skipped when it cannot be found or is the active folder itself, so the
  // same folder is not listed twice; paths found in both are kept once.
  if (!local.ok() || (active.ok() && same_folder(*active, *local))) return out;
  for (auto& path : list_record_files_in_folder(*local, date)) {
    if (std::find(out.begin(), out.end(), path) == out.end()) out.push_back(std::move(path));
  }
  return out;
}

std::vector<RecordDate> date_and_day_before(const RecordDate& date) {
  std::vector<RecordDate> days{date};
  // Goes one day back through sys_days, so the first of a month gives the last day of the month
  // before.
  const RecordDate before{std::chrono::sys_days(date) - std::chrono::days(1)};
  if (before.ok()) days.push_back(before);
  return days;
}

Result<bool> operation_file_is_open(std::string_view file_name, const OpenProbe& probe) {
  return any_file_is_open(file_name, probe, list_record_files_for_date);
}

Result<bool> barcode_file_is_open(std::string_view file_name, const OpenProbe& probe) {
  return any_file_is_open(file_name, probe, list_barcode_record_files_for_date);
}

}  // namespace bryl
