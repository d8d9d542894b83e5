// Each PC's PLC settings, read from plc_config.json.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "lib/result.h"
#include "services/plc/plc_config_records.h"

namespace bryl {

// Every PC's settings; no file in either settings folder gives an empty map.
Result<std::map<std::string, PlcConfig>> load_plc_config_file();
// False also when the file cannot be read.
bool plc_is_configured();
// This PC's settings; a PC without an entry is told to save them first.
Result<PlcConfig> plc_config_for_this_pc();
// Validates and stores this PC's settings, keeping every other PC's entry. A file that cannot
// be read as settings is left as it is.
Status store_plc_config(const PlcConfig& config);
// This PC's settings for the settings screen, or the defaults of an FX2N-14MR on its
// programming port when it has none.
Result<PlcConfigView> plc_config_view();
// Settings shown before a PC has saved its own.
PlcConfig default_plc_config();

}  // namespace bryl
