/*
 * Handles the page's event operations: it validates event names and targets, keeps page listeners
 * together with the page's handler ids, builds the script that delivers an event to those
 * handlers, and registers listen, unlisten, emit and emit_to on the router. Emits reach the back
 * end through one callback and the page through another, which gets the target when one was named.
 */
#include "shell/page_events.h"

#include <cctype>

namespace bryl::shell {

using nlohmann::ordered_json;

namespace {

AppError bad_args(const std::string& operation, const std::string& what) {
  return AppError::message("invalid args for command plugin:event|" + operation + ": " + what);
}

// A valid name holds no quote or backslash, which page_delivery_script relies on when it writes
// the name into a script unescaped.
Result<std::string> event_name_arg(const ordered_json& args, const std::string& operation) {
  if (!args.contains("event") || !args["event"].is_string())
    return bad_args(operation, "missing required key event");
  std::string name = args["event"].get<std::string>();
  if (!valid_event_name(name))
    return bad_args(operation, "event names may hold only letters, digits, '-', '/', ':' and '_'");
  return name;
}

// Accepts unsigned integers and non-negative signed ones; negative numbers, floats and text leave
// `id` untouched and report false.
bool id_arg(const ordered_json& args, const char* key, std::uint64_t& id) {
  if (!args.contains(key) || !args[key].is_number_integer()) return false;
  if (args[key].is_number_unsigned()) {
    id = args[key].get<std::uint64_t>();
    return true;
  }
  auto value = args[key].get<std::int64_t>();
  if (value < 0) return false;
  id = static_cast<std::uint64_t>(value);
  return true;
}

// Any on either side always reaches; AnyLabel on either side compares labels only, so a Window
// "main" listener is reached by AnyLabel "main"; otherwise the two targets must compare equal.
bool target_reaches(const EventTarget& listener, const EventTarget& to) {
  if (listener.kind == EventTarget::Kind::Any) return true;
  if (to.kind == EventTarget::Kind::Any) return true;
  if (to.kind == EventTarget::Kind::AnyLabel || listener.kind == EventTarget::Kind::AnyLabel)
    return listener.label == to.label;
  return listener == to;
}

}  // namespace

bool valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '/' && c != ':' &&
        c != '_')
      return false;
  }
  return true;
}

Result<EventTarget> parse_event_target(const ordered_json& value) {
  // A bare string is shorthand for AnyLabel with that label.
  if (value.is_string()) return EventTarget{EventTarget::Kind::AnyLabel, value.get<std::string>()};
  if (!value.is_object() || !value.contains("kind") || !value["kind"].is_string())
    return AppError::message("an event target is {kind, label}");
  std::string kind = value["kind"].get<std::string>();
  // A missing or non-text label reads as empty; Any and App discard it.
  std::string label = value.contains("label") && value["label"].is_string()
                          ? value["label"].get<std::string>()
                          : std::string();
  if (kind == "Any") return EventTarget{EventTarget::Kind::Any, {}};
  if (kind == "App") return EventTarget{EventTarget::Kind::App, {}};
  if (kind == "AnyLabel") return EventTarget{EventTarget::Kind::AnyLabel, label};
  if (kind == "Window") return EventTarget{EventTarget::Kind::Window, label};
  if (kind == "Webview") return EventTarget{EventTarget::Kind::Webview, label};
  return AppError::message("unknown event target kind " + kind);
}

Result<std::uint64_t> PageEventRegistry::listen(const ordered_json& args) {
  BRYL_TRY(event, event_name_arg(args, "listen"));
  EventTarget target;
  // Without a target the listener keeps EventTarget's default; a malformed target fails the call
  // under the listen prefix.
  if (args.contains("target")) {
    auto parsed = parse_event_target(args["target"]);
    if (!parsed) return bad_args("listen", parsed.error().display());
    target = parsed.value();
  }
  std::uint64_t handler = 0;
  if (!id_arg(args, "handler", handler)) return bad_args("listen", "missing required key handler");
  std::uint64_t id = next_id_++;
  // The page's handler id is stored beside the event and target, and the answer is the registry's
  // own listener id, which unlisten later takes as eventId.
  listeners_[id] = Listener{std::move(event), std::move(target), handler};
  return id;
}

Status PageEventRegistry::unlisten(const ordered_json& args) {
  BRYL_TRY(event, event_name_arg(args, "unlisten"));
  std::uint64_t id = 0;
  if (!id_arg(args, "eventId", id)) return bad_args("unlisten", "missing required key eventId");
  auto it = listeners_.find(id);
  // Removal needs both the id and the event name to match; an unknown id or a different event
  // still reports success, so repeated unlistens are harmless.
  if (it != listeners_.end() && it->second.event == event) listeners_.erase(it);
  return ok_status();
}

std::vector<PageHandler> PageEventRegistry::handlers_for(
    std::string_view event, const std::optional<EventTarget>& to) const {
  std::vector<PageHandler> out;
  for (const auto& [id, listener] : listeners_) {
    if (listener.event != event) continue;
    // With no target, every listener of the event is chosen, whatever its own target.
    if (to && !target_reaches(listener.target, *to)) continue;
    out.push_back(PageHandler{id, listener.handler});
  }
  return out;
}

bool PageEventRegistry::has_listeners(std::string_view event) const {
  for (const auto& [id, listener] : listeners_) {
    if (listener.event == event) return true;
  }
  return false;
}

// Example: event "save", payload {"a":1} and one handler {3, 7} give
// window.__BRYL__&&window.__BRYL__.__deliver("save",{"a":1},[[3,7]]); the leading check makes it
// do nothing on a page without that object.
std::string page_delivery_script(std::string_view event, std::string_view payload_json,
                                 const std::vector<PageHandler>& handlers) {
  std::string ids;
  for (const auto& h : handlers) {
    if (!ids.empty()) ids += ',';
    ids += "[" + std::to_string(h.listener) + "," + std::to_string(h.handler) + "]";
  }
  // The event name is checked to need no escaping; the payload is JSON, a valid expression.
  std::string script = "window.__BRYL__&&window.__BRYL__.__deliver(\"";
  script += event;
  script += "\",";
  // An empty payload string is sent as null so the script stays a valid call.
  script += payload_json.empty() ? std::string_view("null") : payload_json;
  script += ",[" + ids + "])";
  return script;
}

void provide_event_operations(IpcRouter& router, RegistryLookup registry_of, PageEmitter to_page,
                              BackendDelivery to_backend) {
  router.provide("plugin:event|listen", [registry_of](const ordered_json& args,
                                                      const Caller& caller, Respond respond) {
    // Listeners are kept per caller; a caller whose registry cannot be found gets a
    // window-not-found failure.
    PageEventRegistry* registry = registry_of(caller);
    if (registry == nullptr)
      return respond(CommandAnswer::failure("window not found: " + caller.window_label));
    auto id = registry->listen(args);
    respond(id ? CommandAnswer::success(id.value()) : app_error_to_command_error(id.error()));
  });
  router.provide("plugin:event|unlisten", [registry_of](const ordered_json& args,
                                                        const Caller& caller, Respond respond) {
    PageEventRegistry* registry = registry_of(caller);
    if (registry == nullptr)
      return respond(CommandAnswer::failure("window not found: " + caller.window_label));
    auto done = registry->unlisten(args);
    respond(done ? CommandAnswer::success(nullptr) : app_error_to_command_error(done.error()));
  });
  router.provide("plugin:event|emit", [to_page, to_backend](const ordered_json& args, const Caller&,
                                                            Respond respond) {
    auto event = event_name_arg(args, "emit");
    if (!event) return respond(app_error_to_command_error(event.error()));
    ordered_json payload = args.contains("payload") ? args["payload"] : ordered_json(nullptr);
    // A plain emit reaches back-end listeners and is handed to the page with no target.
    to_backend(event.value(), payload);
    to_page(event.value(), dump_compact(payload), std::nullopt);
    respond(CommandAnswer::success(nullptr));
  });
  router.provide("plugin:event|emit_to", [to_page, to_backend](const ordered_json& args,
                                                               const Caller&, Respond respond) {
    auto event = event_name_arg(args, "emit_to");
    if (!event) return respond(app_error_to_command_error(event.error()));
    // The target is required here: a missing one parses as null and fails under the emit_to
    // prefix.
    auto target = parse_event_target(args.contains("target") ? args["target"] : ordered_json());
    if (!target)
      return respond(app_error_to_command_error(bad_args("emit_to", target.error().display())));
    ordered_json payload = args.contains("payload") ? args["payload"] : ordered_json(nullptr);
    // Back-end listeners only hear emits aimed at Any or App; labelled targets go to the page
    // alone.
    if (target->kind == EventTarget::Kind::Any || target->kind == EventTarget::Kind::App)
      to_backend(event.value(), payload);
    to_page(event.value(), dump_compact(payload), target.value());
    respond(CommandAnswer::success(nullptr));
  });
}

}  // namespace bryl::shell
