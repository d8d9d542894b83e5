// How services announce a change without knowing the shell: a function that emits one event.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace bryl {

using Emitter =
    std::function<void(const std::string& event, const nlohmann::ordered_json& payload)>;

}  // namespace bryl
