#include "shell/context.h"

namespace bryl::shell {

Result<AppContext> generate_context() { return AppContext{}; }

}  // namespace bryl::shell
