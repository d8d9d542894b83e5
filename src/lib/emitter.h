// How services announce a change without knowing the shell: a function that emits one event.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace bryl {

// An emitter handed to a service never throws: a service calls it plainly, from any thread.
using Emitter =
    std::function<void(const std::string& event, const nlohmann::ordered_json& payload)>;

// The one way to make such an emitter from one that may fail. A page that is not there yet
// (start-up, reload) learns the status from the next change or by asking, so no emit may stop its
// caller; an empty emitter emits nothing.
Emitter absorbing_emitter(Emitter emit);

}  // namespace bryl
