// The page's event listeners as the shell knows them: which handler of the page's bridge
// receives which event, and the event plugin's operations that maintain them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.h"
#include "shell/ipc_router.h"

namespace bryl::shell {

struct EventTarget {
  enum class Kind { Any, AnyLabel, App, Window, Webview };
  Kind kind = Kind::Any;
  std::string label;
  bool operator==(const EventTarget&) const = default;
};

// Letters, digits, '-', '/', ':' and '_' only, so a name never needs escaping in a script.
bool valid_event_name(std::string_view name);
Result<EventTarget> parse_event_target(const nlohmann::ordered_json& value);

struct PageHandler {
  std::uint64_t listener = 0;  // the id that listen answered
  std::uint64_t handler = 0;   // the bridge's callback
  bool operator==(const PageHandler&) const = default;
};

// Used on the main thread only.
class PageEventRegistry {
 public:
  // {event, target, handler} -> the listener's id.
  Result<std::uint64_t> listen(const nlohmann::ordered_json& args);
  // {event, eventId}; an unknown id is not an error.
  Status unlisten(const nlohmann::ordered_json& args);
  // The page handlers that an emit reaches: every listener of the event for a global emit,
  // else those whose target is any or is the emit's target.
  std::vector<PageHandler> handlers_for(std::string_view event,
                                        const std::optional<EventTarget>& to) const;
  bool has_listeners(std::string_view event) const;
  // A new document starts without listeners.
  void clear() { listeners_.clear(); }

 private:
  struct Listener {
    std::string event;
    EventTarget target;
    std::uint64_t handler = 0;
  };
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, Listener> listeners_;
};

// The script that hands one event to the given page handlers.
std::string page_delivery_script(std::string_view event, std::string_view payload_json,
                                 const std::vector<PageHandler>& handlers);

using PageEmitter = std::function<void(const std::string& event, const std::string& payload_json,
                                       const std::optional<EventTarget>& to)>;
using BackendDelivery =
    std::function<void(const std::string& event, const nlohmann::ordered_json& payload)>;

// The listeners of the calling page's window, or nothing when that window is gone.
using RegistryLookup = std::function<PageEventRegistry*(const Caller& caller)>;

// listen, unlisten, emit and emit_to of the event plugin.
void provide_event_operations(IpcRouter& router, RegistryLookup registry_of, PageEmitter to_page,
                              BackendDelivery to_backend);

}  // namespace bryl::shell
