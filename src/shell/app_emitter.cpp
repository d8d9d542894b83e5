#include "shell/app_emitter.h"

namespace bryl::shell {

// Service events go through this non-owning copy of the handle.
Emitter app_emitter(const App& app) {
  return absorbing_emitter([app](const std::string& event, const nlohmann::ordered_json& payload) {
    app.emit(event, payload);
  });
}

}  // namespace bryl::shell
