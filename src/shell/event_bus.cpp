/*
 * Keeps back-end listeners under ids counting up from 1 and never reused; unlisten of an unknown
 * id does nothing.
 */
#include "shell/event_bus.h"

namespace bryl::shell {

ListenerId EventBus::listen(std::string event, EventHandler handler) {
  std::lock_guard lock(mutex_);
  ListenerId id = next_id_++;
  listeners_.emplace(id, std::make_pair(std::move(event), std::move(handler)));
  return id;
}

void EventBus::unlisten(ListenerId id) {
  std::lock_guard lock(mutex_);
  listeners_.erase(id);
}

void EventBus::deliver(const std::string& event, const nlohmann::ordered_json& payload) const {
  std::vector<EventHandler> matching;
  {
    std::lock_guard lock(mutex_);
    // Handlers run in id order, that is registration order; one removed during delivery may still
    // run from this copy.
    for (const auto& [id, entry] : listeners_) {
      if (entry.first == event) matching.push_back(entry.second);
    }
  }
  // Called outside the lock so a handler may listen or unlisten.
  for (const auto& handler : matching) handler(payload);
}

}  // namespace bryl::shell
