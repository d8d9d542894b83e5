// One call of the page: a command name, its argument body and the channel for its one answer.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

#include "lib/answer.h"
#include "lib/call_body.h"

namespace bryl::shell {

using CallBody = bryl::CallBody;

struct CommandCall {
  std::string name;
  CallBody body = nlohmann::ordered_json::object();
  std::function<void(CommandAnswer)> respond;
};

std::string command_not_found_text(const std::string& name);

}  // namespace bryl::shell
