// The page's commands that read and save the scan-warning settings.
#pragma once

#include <vector>

#include "commands/command_table.h"
#include "services/settings/scan_warning_settings.h"

namespace bryl {

Result<ScannedWarnCriteria> get_scanned_warn_criteria(CommandEnv& env);
Result<Unit> save_scanned_warn_criteria(CommandEnv& env, ScannedWarnCriteria config);
Result<ScannedWarnSound> get_scanned_warn_sound(CommandEnv& env);
Result<Unit> save_scanned_warn_sound(CommandEnv& env, ScannedWarnSound config);

std::vector<CommandEntry> scan_warning_commands();

}  // namespace bryl
