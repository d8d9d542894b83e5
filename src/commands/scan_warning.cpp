/*
 * Four at-once commands that load and store the scan-warning sound and criteria through the
 * settings service; none of them uses the command environment.
 */
#include "commands/scan_warning.h"

namespace bryl {

Result<ScannedWarnCriteria> get_scanned_warn_criteria(CommandEnv&) {
  return load_warn_criteria();
}

Result<Unit> save_scanned_warn_criteria(CommandEnv&, ScannedWarnCriteria config) {
  // The criteria are moved into the store, while the sound config is passed on as received.
  return store_warn_criteria(std::move(config));
}

Result<ScannedWarnSound> get_scanned_warn_sound(CommandEnv&) {
  return load_warn_sound();
}

Result<Unit> save_scanned_warn_sound(CommandEnv&, ScannedWarnSound config) {
  return store_warn_sound(config);
}

std::vector<CommandEntry> scan_warning_commands() {
  return {
      at_once("get_scanned_warn_sound", get_scanned_warn_sound),
      at_once("save_scanned_warn_sound", save_scanned_warn_sound, Arg<ScannedWarnSound>{"config"}),
      at_once("get_scanned_warn_criteria", get_scanned_warn_criteria),
      at_once("save_scanned_warn_criteria", save_scanned_warn_criteria,
              Arg<ScannedWarnCriteria>{"config"}),
  };
}

}  // namespace bryl
