// The label-printing settings (bartender_config.json) and this PC's confirmation of them: a
// settings file that arrived from another station through the configuration copy is shown, but
// starts nothing until it has been saved on this PC.
#pragma once

#include <string>

#include "lib/json_record.h"
#include "lib/result.h"
#include "services/settings/program_files.h"
#include "services/settings/settings_records.h"

namespace bryl {

struct BartenderConfigInfo {
  std::string bartender_executable;
  std::string folder_label_format;
  std::string data_source_path;
  bool confirmed_on_this_pc = false;
};

template <>
struct RecordTraits<BartenderConfigInfo> {
  using T = BartenderConfigInfo;
  static constexpr const char* name = "BartenderConfigInfo";
  static constexpr auto fields =
      std::make_tuple(required_field("BarTender Executable", &T::bartender_executable),
                      required_field("Folder Label Format", &T::folder_label_format),
                      required_field("Data Source Path", &T::data_source_path),
                      required_field("Confirmed On This PC", &T::confirmed_on_this_pc));
};

// Both settings empty when no file exists; "JSON error: {}" for a file of another form.
Result<BartenderConfig> load_bartender_config();

// Writes the settings as sent, then records them as confirmed for this PC.
Status save_bartender_config(const BartenderConfig& config);

Result<BartenderConfigInfo> bartender_config_info();

// The executable of the saved settings when this PC confirmed it; the refusal otherwise.
Result<std::string> confirmed_bartender_executable();

}  // namespace bryl
