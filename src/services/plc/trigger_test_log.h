// The trigger test log: one CSV file per run of the trigger sum test under log_debug beside the
// program, with a preamble, a header and one row per counted trigger or unit.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>

#include "lib/result.h"
#include "services/plc/plc_config_records.h"

namespace bryl {

// The field quoted only when it holds a comma, a double quote or a line feed.
std::string csv_log_field(const std::string& text);

// Creates (or empties) the run's file and answers its full path.
Result<std::string> start_trigger_test_log(const std::filesystem::path& program_dir,
                                           std::time_t now, const std::string& pc_name,
                                           const std::string& plc_input,
                                           const std::string& scan_source);

// Appends one row to a file that exists under the log_debug folder; any other path is refused
// before the file system is touched.
Status append_trigger_test_log_row(const std::filesystem::path& program_dir, std::time_t now,
                                   const std::string& file_path, const PlcTriggerTestLogRow& row);

}  // namespace bryl
