// Routes each request of the page: program commands go to the command handler unjudged,
// built-in shell operations are judged by the permission authority and then run.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "lib/answer.h"
#include "shell/command_call.h"
#include "shell/permissions.h"

namespace bryl::shell {

class App;

using Respond = std::function<void(CommandAnswer)>;
using BuiltinOperation =
    std::function<void(const nlohmann::ordered_json& args, const Caller& caller, Respond respond)>;

struct IpcRequest {
  std::string name;
  CallBody body = nlohmann::ordered_json::object();
  Caller caller;
  Respond respond;
};

class IpcRouter {
 public:
  explicit IpcRouter(std::shared_ptr<const PermissionAuthority> authority)
      : authority_(std::move(authority)) {}

  void provide(std::string name, BuiltinOperation operation);
  bool provides(const std::string& name) const { return operations_.contains(name); }

  // `program` receives the calls without the plugin prefix (normally App::handle_call).
  void route(IpcRequest request, const std::function<void(CommandCall)>& program) const;

 private:
  std::shared_ptr<const PermissionAuthority> authority_;
  std::map<std::string, BuiltinOperation> operations_;
};

bool is_builtin_request(std::string_view name);

}  // namespace bryl::shell
