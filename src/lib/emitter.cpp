#include "lib/emitter.h"

namespace bryl {

Emitter absorbing_emitter(Emitter emit) {
  return [emit = std::move(emit)](const std::string& event, const nlohmann::ordered_json& payload) {
    if (!emit) return;
    try {
      emit(event, payload);
    } catch (...) {
      // See the header: the page catches up by itself.
    }
  };
}

}  // namespace bryl
