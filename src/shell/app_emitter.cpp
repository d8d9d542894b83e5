#include "shell/app_emitter.h"

namespace bryl::shell {

Emitter app_emitter(const App& app) {
  return [app](const std::string& event, const nlohmann::ordered_json& payload) {
    try {
      app.emit(event, payload);
    } catch (...) {
      // See the header: the page catches up by itself.
    }
  };
}

}  // namespace bryl::shell
