// The three ways a print job reaches BarTender: a data-source CSV beside the settings, or an XML
// script that sets the substrings itself (and optionally prints). Each writes its file and starts
// this PC's saved BarTender without waiting for it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/launcher.h"
#include "services/labels/label_job_files.h"

namespace bryl {

using Launcher = std::function<Result<platform::Launched>(const platform::LaunchRequest&)>;

struct CsvPrintJob {
  std::string format_path;
  std::string csv_output_path;  // a file name in the Configuration folder
  SubstringValues values;
  std::string quantity;
};

struct XmlPrintJob {
  std::string format_path;
  std::string xml_output_path;  // a file name in the Configuration folder
  SubstringValues values;
  std::optional<std::string> printer;  // set: the script prints
};

// The switches after the program; "/" becomes "\" in both paths.
std::vector<platform::LaunchArgument> csv_print_arguments(const std::string& format_path,
                                                          const std::string& data_source_path);
std::vector<platform::LaunchArgument> xml_print_arguments(const std::string& script_path,
                                                          bool print);

Status start_bartender_with_data_source(const std::string& executable,
                                        const std::string& format_path,
                                        const std::string& data_source_path,
                                        const Launcher& launch);

Result<std::string> run_bartender_csv(const CsvPrintJob& job, const Launcher& launch);
Result<std::string> run_bartender_xml(const XmlPrintJob& job, const Launcher& launch);

}  // namespace bryl
