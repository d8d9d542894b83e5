/*
 * Loads, queries and stores each PC's PLC settings in one shared per-PC settings file, keyed by
 * this PC's name. Every function here goes through load_plc_config_file, so each call reads the
 * file again and nothing is cached between calls. store_plc_config reads the whole map, replaces
 * only this PC's entry and writes every entry back, so other PCs' settings survive a save.
 */
#include "services/plc/plc_config_file.h"

#include "services/files/atomic_file.h"
#include "services/plc/plc_config_validation.h"
#include "services/plc/serial_link.h"
#include "services/settings/settings_folders.h"

namespace bryl {

Result<std::map<std::string, PlcConfig>> load_plc_config_file() {
  BRYL_TRY(text, read_config_file(kPlcConfigFile));
  // A missing file is not an error: it reads as no PC configured yet, so a first save starts from
  // an empty map.
  if (!text) return std::map<std::string, PlcConfig>{};
  auto raw = read_plc_file(*text);
  // A file that exists but does not parse becomes a JSON error and stops every caller, including a
  // save.
  if (auto* failure = std::get_if<ReadFailure>(&raw)) return AppError::json(failure->message);
  return per_pc_entries(std::move(std::get<PlcFileRaw>(raw)), this_pc_name());
}

bool plc_is_configured() {
  auto entries = load_plc_config_file();
  // Any load error counts as not configured, so a damaged file shows the same as a missing entry.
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

Status store_plc_config(const PlcConfig& config) {
  PlcConfig stored = config;
  // The port name is normalized before validation, so the stored value is the one that was
  // checked.
  stored.port_name = normalize_port_name(config.port_name);
  BRYL_TRY_STATUS(validate_plc_config(stored));
  const std::string pc = this_pc_name();
  // The save stops here if the existing file cannot be read, rather than overwriting it with only
  // this PC's entry.
  BRYL_TRY(entries, load_plc_config_file());
  entries[pc] = std::move(stored);
  BRYL_TRY(folder, program_config_folder());
  // Replaced in one step: a station reading the shared file never sees half of it.
  return write_settings_file(folder / kPlcConfigFile, write_plc_file(entries));
}

PlcConfig default_plc_config() {
  // Only these fields are set; protocol, brand, station number and the rest keep PlcConfig's
  // member defaults.
  PlcConfig config;
  config.baud_rate = 9600;
  config.data_bits = 7;
  config.parity = PlcParity::Even;
  config.stop_bits = 1;
  config.sum_check = true;
  config.timeout_ms = 1500;
  return config;
}

Result<PlcConfigView> plc_config_view() {
  const std::string pc = this_pc_name();
  BRYL_TRY(entries, load_plc_config_file());
  auto it = entries.find(pc);
  // With no entry the view carries is_configured false and the defaults, never an error.
  if (it == entries.end()) return PlcConfigView{pc, false, default_plc_config()};
  return PlcConfigView{pc, true, it->second};
}

}  // namespace bryl
