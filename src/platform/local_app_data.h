// The folder that holds this user's per-PC application data, as each operating system names it.
#pragma once

#include <filesystem>

#include "lib/result.h"

namespace bryl::platform {

// Windows: the folder named by LOCALAPPDATA. Linux: that folder when it is named, else
// $XDG_DATA_HOME, else $HOME/.local/share. "LOCALAPPDATA is not set" when none can be had.
// Read afresh on every call.
Result<std::filesystem::path> local_app_data_folder();

}  // namespace bryl::platform
