// The station-wide scan-warning settings: the order of the six scan checks with their PLC-alert
// switches, and the warning sound.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "lib/json_record.h"
#include "lib/result.h"
#include "services/settings/program_files.h"

namespace bryl {

// The six criterion names, which are also the default order; validate_warn_order requires an order
// to hold exactly these, each once.
inline constexpr std::array<const char*, 6> kWarnCriteria = {
    "invalid_character", "duplicate_qr_code",    "angle_failed",
    "digits_exceed",     "exposure_time_failed", "barcode_validation"};
// The only presets validate_warn_sound accepts; only "custom" requires custom_path.
inline constexpr std::array<const char*, 7> kWarnSoundPresets = {
    "triple_beep", "double_beep", "alarm", "chime", "low_buzz", "none", "custom"};

// Which warnings also force the PLC alert output, by criterion name.
struct AlertSwitches {
  // Criterion name to switch; std::map keeps the keys sorted, so encode_value writes them in
  // alphabetical order.
  std::map<std::string, bool> by_name;
  bool operator==(const AlertSwitches&) const = default;
};
DecodeStatus decode_value(const JsonNode& node, AlertSwitches& out);
nlohmann::ordered_json encode_value(const AlertSwitches& v);

struct ScannedWarnCriteria {
  // Defaults to the kWarnCriteria order, which passes validate_warn_order.
  std::vector<std::string> order{kWarnCriteria.begin(), kWarnCriteria.end()};
  AlertSwitches plc_alert;
  bool plc_alert_trigger_mismatch = true;
  bool operator==(const ScannedWarnCriteria&) const = default;
};

template <>
struct RecordTraits<ScannedWarnCriteria> {
  using T = ScannedWarnCriteria;
  static constexpr const char* name = "ScannedWarnCriteria";
  // Only "order" must be present in the file; the two switch fields may be absent and then keep
  // their defaults.
  static constexpr auto fields = std::make_tuple(
      required_field("order", &T::order), optional_field("plc_alert", &T::plc_alert),
      optional_field("plc_alert_trigger_mismatch", &T::plc_alert_trigger_mismatch));
};

struct ScannedWarnSound {
  std::string preset = "triple_beep";
  std::string custom_path;
  bool operator==(const ScannedWarnSound&) const = default;
};

template <>
struct RecordTraits<ScannedWarnSound> {
  using T = ScannedWarnSound;
  static constexpr const char* name = "ScannedWarnSound";
  // Both fields are required, so a file without custom_path fails to load even when the preset is
  // not "custom".
  static constexpr auto fields = std::make_tuple(required_field("preset", &T::preset),
                                                 required_field("custom_path", &T::custom_path));
};

Status validate_warn_order(const std::vector<std::string>& order);
Status validate_warn_sound(const ScannedWarnSound& sound);

Result<ScannedWarnCriteria> load_warn_criteria();
Status store_warn_criteria(ScannedWarnCriteria criteria);
Result<ScannedWarnSound> load_warn_sound();
Status store_warn_sound(const ScannedWarnSound& sound);

}  // namespace bryl
