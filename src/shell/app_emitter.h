// The one emitter of the program's services: events through the application handle, a failure to
// reach the page absorbed.
#pragma once

#include "lib/emitter.h"
#include "shell/app.h"

namespace bryl::shell {

// Each holder gets its own copy of the handle. A page that is not there yet (start-up, reload)
// learns the status from the next change or by asking, so no emit may stop its caller.
Emitter app_emitter(const App& app);

}  // namespace bryl::shell
