// The setup hook: the first log line and the station's background tasks.
#pragma once

#include "shell/app.h"

namespace bryl {

void on_setup(shell::App& app);

}  // namespace bryl
