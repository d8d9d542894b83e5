/*
 * Registers three router commands that answer fixed text from the context: the package name, the
 * version as "major.minor.patch" and the identifier.
 */
#include "shell/app_operations.h"

namespace bryl::shell {

void provide_app_operations(IpcRouter& router, const AppContext& context) {
  auto constant = [](std::string text) {
    // Each handler ignores its arguments and caller and always answers success with the captured
    // text.
    return [text = std::move(text)](const nlohmann::ordered_json&, const Caller&, Respond respond) {
      respond(CommandAnswer::success(text));
    };
  };
  const SemVer& v = context.package.version;
  std::string version =
      std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  router.provide("plugin:app|name", constant(context.package.name));
  router.provide("plugin:app|version", constant(version));
  router.provide("plugin:app|identifier", constant(context.identifier));
}

}  // namespace bryl::shell
