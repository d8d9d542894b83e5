/*
 * Loads and saves the label-printing settings, and keeps a confirmation file in which each PC
 * records the executable it saved. Saving writes the settings first and then this PC's entry.
 * Reading compares that entry with the loaded settings, so settings copied in from another station
 * count as unconfirmed until they are saved here.
 */
#include "services/labels/bartender_settings.h"

#include "lib/answer.h"
#include "services/files/atomic_file.h"
#include "services/settings/per_pc_file.h"
#include "services/settings/settings_folders.h"

namespace bryl {

namespace {

struct BartenderConfirmation {
  std::string bartender_executable;
};

}  // namespace

template <>
struct RecordTraits<BartenderConfirmation> {
  using T = BartenderConfirmation;
  static constexpr const char* name = "BartenderConfirmation";
  static constexpr auto fields =
      std::make_tuple(required_field("BarTender Executable", &T::bartender_executable));
};

namespace {

// Every PC's confirmation; a missing or unreadable file confirms nothing.
std::map<std::string, BartenderConfirmation> read_confirmations() {
  auto text = read_config_file(kBartenderConfirmationFile);
  // Both a read error and a missing file give an empty map.
  if (!text.ok() || !*text) return {};
  auto raw = read_per_pc_file<BartenderConfirmation>(**text, "BartenderConfirmationFile");
  // A confirmation file in another form confirms nothing rather than failing.
  if (std::holds_alternative<ReadFailure>(raw)) return {};
  auto entries = per_pc_entries(std::move(std::get<0>(raw)), this_pc_name());
  return entries;
}

bool is_confirmed(const BartenderConfig& config) {
  // An empty executable is never confirmed.
  if (config.bartender_executable.empty()) return false;
  const auto entries = read_confirmations();
  auto it = entries.find(this_pc_name());
  // The stored executable must match exactly, byte for byte.
  return it != entries.end() && it->second.bartender_executable == config.bartender_executable;
}

}  // namespace

Result<BartenderConfig> load_bartender_config() {
  BRYL_TRY(text, read_config_file(kBartenderConfigFile));
  if (!text) return BartenderConfig{};
  auto read = read_record_text<BartenderConfigFileLegacy>(*text);
  if (auto* failure = std::get_if<ReadFailure>(&read)) return AppError::json(failure->message);
  auto& legacy = std::get<0>(read);
  return BartenderConfig{std::move(legacy.bartender_executable),
                         std::move(legacy.folder_label_format)};
}

Status save_bartender_config(const BartenderConfig& config) {
  BRYL_TRY(folder, program_config_folder());
  // If the settings write fails, the confirmations are left untouched; if the later write fails,
  // the new settings already stand unconfirmed.
  BRYL_TRY_STATUS(
      write_settings_file(folder / kBartenderConfigFile, dump_pretty(encode_value(config))));
  auto entries = read_confirmations();
  // Entries of other PCs read back are kept; only this PC's is replaced.
  entries[this_pc_name()] = BartenderConfirmation{config.bartender_executable};
  return write_settings_file(folder / kBartenderConfirmationFile, write_per_pc_file(entries));
}

Result<BartenderConfigInfo> bartender_config_info() {
  BRYL_TRY(config, load_bartender_config());
  BRYL_TRY(folder, writable_config_folder());
  const bool confirmed = is_confirmed(config);
  return BartenderConfigInfo{std::move(config.bartender_executable),
                             std::move(config.folder_label_format), folder.string(), confirmed};
}

Result<std::string> confirmed_bartender_executable() {
  BRYL_TRY(config, load_bartender_config());
  // Empty settings are not refused: the caller gets an empty executable.
  if (!config.bartender_executable.empty() && !is_confirmed(config)) {
    return AppError::message(
        "The BarTender settings were not saved on this PC. Please open Settings -> BarTender, "
        "check them and Save first.");
  }
  return std::move(config.bartender_executable);
}

}  // namespace bryl
