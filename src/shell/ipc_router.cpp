/*
 * Routes each page request: program commands pass through, judged only when the authority has app
 * permissions, while built-in operations must pass the authority, exist and carry a JSON object
 * before their handler gets the arguments, caller and responder.
 */
#include "shell/ipc_router.h"

namespace bryl::shell {

bool is_builtin_request(std::string_view name) {
  // substr clamps to the name's length, so a name shorter than the prefix simply compares unequal.
  return name.substr(0, kPluginPrefix.size()) == kPluginPrefix;
}

void IpcRouter::provide(std::string name, BuiltinOperation operation) {
  operations_[std::move(name)] = std::move(operation);
}

void IpcRouter::route(IpcRequest request, const std::function<void(CommandCall)>& program) const {
  if (!is_builtin_request(request.name)) {
    // The program declares no permissions of its own, so its commands are never judged.
    if (authority_ && authority_->app_permissions() &&
        !authority_->judge(request.name, request.caller)) {
      request.respond(CommandAnswer::failure(refusal_text(request.name)));
      return;
    }
    program(
        CommandCall{std::move(request.name), std::move(request.body), std::move(request.respond)});
    return;
  }
  // Judging comes before the look-up, so a refused caller learns nothing of which operations
  // exist; without an authority every built-in is refused.
  if (!authority_ || !authority_->judge(request.name, request.caller)) {
    request.respond(CommandAnswer::failure(refusal_text(request.name)));
    return;
  }
  auto it = operations_.find(request.name);
  if (it == operations_.end()) {
    request.respond(CommandAnswer::failure(command_not_found_text(request.name)));
    return;
  }
  const auto* args = std::get_if<nlohmann::ordered_json>(&request.body);
  if (args == nullptr || !args->is_object()) {
    request.respond(CommandAnswer::failure("invalid args for command " + request.name +
                                           ": expected a JSON object"));
    return;
  }
  it->second(*args, request.caller, std::move(request.respond));
}

}  // namespace bryl::shell
