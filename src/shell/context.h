// The application context the shell is built from: identity, window record, permissions and
// the page assets.
#pragma once

#include <string>

#include "lib/result.h"

namespace bryl::shell {

struct AppContext {
  std::string product_name = "BRYL Tracability";
  std::string identifier = "com.drelmovant.bryl";
  std::string version = "0.3.3";
};

// Builds the context; run() calls it on a thread of its own with a large stack.
Result<AppContext> generate_context();

}  // namespace bryl::shell
