// The emitter of the program's services: events through the application handle, made absorbing.
#pragma once

#include "lib/emitter.h"
#include "shell/app.h"

namespace bryl::shell {

// Each holder gets its own copy of the handle.
Emitter app_emitter(const App& app);

}  // namespace bryl::shell
