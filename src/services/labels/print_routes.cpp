#include "services/labels/print_routes.h"

#include <filesystem>
#include <system_error>

#include "services/files/atomic_file.h"
#include "services/labels/bartender_settings.h"
#include "services/labels/label_formats.h"
#include "services/labels/label_names.h"
#include "services/settings/program_files.h"
#include "services/settings/settings_folders.h"

namespace bryl {

namespace fs = std::filesystem;

namespace {

std::string with_backslashes(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

bool exists_at(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::status(path, ec));
}

// A folder in place of the program would only fail at the start, after the job file was written.
Result<std::string> existing_executable() {
  BRYL_TRY(executable, confirmed_bartender_executable());
  std::error_code ec;
  if (!fs::is_regular_file(fs::path(executable), ec)) {
    return AppError::message("Not found folder BarTender : " + executable);
  }
  return executable;
}

// The file must be there already (the configuration copy brings it); the local cache's copy
// serves when the writable folder has none.
Result<fs::path> data_source_path(const std::string& name) {
  BRYL_TRY_STATUS(check_plain_file_name(name));
  BRYL_TRY_STATUS(refuse_program_file(name));
  BRYL_TRY(folder, writable_config_folder());
  const fs::path writable = folder / name;
  if (exists_at(writable)) return writable;
  if (auto cache = local_cache_folder(); cache.ok()) {
    const fs::path cached = *cache / "Configuration" / name;
    if (exists_at(cached)) return cached;
  }
  return AppError::message("Not found file : " + writable.string());
}

Status launch_bartender(const std::string& executable,
                        std::vector<platform::LaunchArgument> arguments, const Launcher& launch) {
  platform::LaunchRequest request{executable, std::move(arguments), std::nullopt, true};
  BRYL_TRY(launched, launch(request));
  (void)launched;
  return ok_status();
}

}  // namespace

std::vector<platform::LaunchArgument> csv_print_arguments(const std::string& format_path,
                                                          const std::string& data_source_path) {
  return {{"/F=\"" + with_backslashes(format_path) + "\"", true},
          {"/D=\"" + with_backslashes(data_source_path) + "\"", true}};
}

std::vector<platform::LaunchArgument> xml_print_arguments(const std::string& script_path,
                                                          bool print) {
  std::vector<platform::LaunchArgument> arguments{{"/XMLScript=" + script_path, false}};
  if (print) arguments.push_back({"/X", false});
  return arguments;
}

Status start_bartender_with_data_source(const std::string& executable,
                                        const std::string& format_path,
                                        const std::string& data_source_path,
                                        const Launcher& launch) {
  return launch_bartender(executable, csv_print_arguments(format_path, data_source_path), launch);
}

Result<std::string> run_bartender_csv(const CsvPrintJob& job, const Launcher& launch) {
  const std::string format_path = resolve_format_path(job.format_path);
  BRYL_TRY(executable, existing_executable());
  if (!exists_at(fs::path(format_path))) {
    return AppError::message("Not found file : " + format_path);
  }
  BRYL_TRY_STATUS(check_data_source_input(job.values, job.quantity));
  BRYL_TRY(path, data_source_path(job.csv_output_path));
  // Two prints of one layout take turns, so each BarTender start follows its own content.
  auto lock = lock_file_path(path);
  BRYL_TRY_STATUS(replace_file_contents(path, data_source_text(job.values, job.quantity)));
  BRYL_TRY_STATUS(start_bartender_with_data_source(executable, format_path, path.string(), launch));
  return std::string("Print command sent via CSV successfully");
}

Result<std::string> run_bartender_xml(const XmlPrintJob& job, const Launcher& launch) {
  const std::string format_path = resolve_format_path(job.format_path);
  BRYL_TRY(executable, confirmed_bartender_executable());
  BRYL_TRY_STATUS(check_plain_file_name(job.xml_output_path));
  BRYL_TRY_STATUS(refuse_program_file(job.xml_output_path));
  BRYL_TRY(folder, writable_config_folder());
  const fs::path script = folder / job.xml_output_path;
  auto lock = lock_file_path(script);
  BRYL_TRY_STATUS(
      replace_file_contents(script, xml_script_text(format_path, job.values, job.printer)));
  BRYL_TRY_STATUS(launch_bartender(
      executable, xml_print_arguments(script.string(), job.printer.has_value()), launch));
  return std::string("XML Script sent successfully");
}

}  // namespace bryl
