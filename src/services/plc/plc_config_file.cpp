#include "services/plc/plc_config_file.h"

#include "services/settings/settings_folders.h"

namespace bryl {

Result<std::map<std::string, PlcConfig>> load_plc_config_file() {
  BRYL_TRY(text, read_config_file(kPlcConfigFile));
  if (!text) return std::map<std::string, PlcConfig>{};
  auto raw = read_plc_file(*text);
  if (auto* failure = std::get_if<ReadFailure>(&raw)) return AppError::json(failure->message);
  return per_pc_entries(std::move(std::get<PlcFileRaw>(raw)), this_pc_name());
}

bool plc_is_configured() {
  auto entries = load_plc_config_file();
  return entries.ok() && entries->contains(this_pc_name());
}

Result<PlcConfig> plc_config_for_this_pc() {
  BRYL_TRY(entries, load_plc_config_file());
  const std::string pc = this_pc_name();
  auto it = entries.find(pc);
  if (it == entries.end()) {
    return AppError::message("PLC is not configured for this PC (" + pc +
                             "). Please open Settings -> PLC and Save first.");
  }
  return it->second;
}

}  // namespace bryl
