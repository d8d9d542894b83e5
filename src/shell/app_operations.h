// The application plugin's operations that the shell provides: name, version, identifier.
#pragma once

#include "shell/context.h"
#include "shell/ipc_router.h"

namespace bryl::shell {

void provide_app_operations(IpcRouter& router, const AppContext& context);

}  // namespace bryl::shell
