/*
 * Loads, checks and stores the two scan-warning settings files: the criteria order with its
 * PLC-alert switches, and the warning sound. Each load reads through read_config_file and turns a
 * missing file into the defaults. A file that is not a matching JSON record fails the load, and
 * the record is validated before it is returned. Each store validates first, then writes pretty
 * JSON into the program's Configuration folder. On both paths the criteria drop switches named
 * after unknown criteria, so only names from kWarnCriteria are kept.
 */
#include "services/settings/scan_warning_settings.h"

#include <algorithm>
#include <set>

#include "lib/answer.h"
#include "lib/text.h"
#include "services/files/atomic_file.h"
#include "services/settings/settings_folders.h"

namespace bryl {

namespace {

bool is_criterion(const std::string& name) {
  // std::find compares the std::string with each const char* by content.
  return std::find(kWarnCriteria.begin(), kWarnCriteria.end(), name) != kWarnCriteria.end();
}

void drop_unknown_switches(ScannedWarnCriteria& criteria) {
  // Unknown switches are only trimmed away; the order, by contrast, is checked strictly and
  // refused.
  std::erase_if(criteria.plc_alert.by_name,
                [](const auto& entry) { return !is_criterion(entry.first); });
}

template <class T>
Result<std::optional<T>> load_settings(const char* file_name) {
  BRYL_TRY(text, read_config_file(file_name));
  // A missing file gives an empty optional, which the callers turn into defaults.
  if (!text) return std::optional<T>();
  // The JSON reader would skip a byte-order mark, but such a file is not JSON.
  if (text->starts_with("\xEF\xBB\xBF")) {
    // Reported with the same message the JSON reader gives for text that does not start with a
    // value.
    return AppError::json("expected value at line 1 column 1");
  }
  auto parsed = read_record_text<T>(*text);
  if (auto* failure = std::get_if<ReadFailure>(&parsed)) return AppError::json(failure->message);
  return std::optional<T>(std::get<T>(std::move(parsed)));
}

template <class T>
Status store_settings(const char* file_name, const T& record) {
  BRYL_TRY(folder, program_config_folder());
  // Writes only beside the program; when that Configuration folder cannot be made, its error is
  // returned.
  return write_settings_file(folder / file_name, dump_pretty(encode_value(record)));
}

}  // namespace

DecodeStatus decode_value(const JsonNode& node, AlertSwitches& out) {
  if (node.type != JsonNode::Type::Object) {
    return json_record_detail::invalid_type(node, "a map");
  }
  // Cleared first, so the decoded map holds only the file's keys.
  out.by_name.clear();
  for (const auto& [key, value] : node.members) {
    bool on = false;
    // One non-boolean value fails the whole map.
    if (auto e = decode_value(value, on)) return e;
    out.by_name[key] = on;
  }
  return std::nullopt;
}

nlohmann::ordered_json encode_value(const AlertSwitches& v) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const auto& [key, on] : v.by_name) out[key] = on;
  return out;
}

Status validate_warn_order(const std::vector<std::string>& order) {
  // Example: five known names fail here before any name is checked.
  if (order.size() != kWarnCriteria.size()) {
    return AppError::message("Scan warning criteria must contain exactly " +
                             std::to_string(kWarnCriteria.size()) + " items");
  }
  // With the size fixed at six, a duplicate means another criterion is absent; distinct unknown
  // names pass this test and are caught by the loop below.
  if (std::set<std::string>(order.begin(), order.end()).size() != order.size()) {
    return AppError::message("Scan warning criteria must not contain duplicates or unknown items");
  }
  for (const auto& name : order) {
    if (!is_criterion(name)) return AppError::message("Unknown scan warning criterion: " + name);
  }
  return ok_status();
}

Status validate_warn_sound(const ScannedWarnSound& sound) {
  if (std::find(kWarnSoundPresets.begin(), kWarnSoundPresets.end(), sound.preset) ==
      kWarnSoundPresets.end()) {
    return AppError::message("Unknown scan warning sound preset: " + sound.preset);
  }
  // A path that is blank after trimming counts as missing.
  if (sound.preset == "custom" && trim_unicode(sound.custom_path).empty()) {
    return AppError::message("Custom sound file path is required when preset is custom");
  }
  return ok_status();
}

Result<ScannedWarnCriteria> load_warn_criteria() {
  BRYL_TRY(loaded, load_settings<ScannedWarnCriteria>(kWarnCriteriaFile));
  if (!loaded) return ScannedWarnCriteria{};
  // A stored order that fails validation fails the whole load rather than falling back to the
  // defaults.
  BRYL_TRY_STATUS(validate_warn_order(loaded->order));
  drop_unknown_switches(*loaded);
  return *loaded;
}

Status store_warn_criteria(ScannedWarnCriteria criteria) {
  BRYL_TRY_STATUS(validate_warn_order(criteria.order));
  drop_unknown_switches(criteria);
  return store_settings(kWarnCriteriaFile, criteria);
}

Result<ScannedWarnSound> load_warn_sound() {
  BRYL_TRY(loaded, load_settings<ScannedWarnSound>(kWarnSoundFile));
  if (!loaded) return ScannedWarnSound{};
  // An unknown preset in the file fails the load the same way.
  BRYL_TRY_STATUS(validate_warn_sound(*loaded));
  return *loaded;
}

Status store_warn_sound(const ScannedWarnSound& sound) {
  BRYL_TRY_STATUS(validate_warn_sound(sound));
  return store_settings(kWarnSoundFile, sound);
}

}  // namespace bryl
