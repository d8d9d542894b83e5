// Back-end listeners of named events; the page's own listeners live in the page.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace bryl::shell {

using EventHandler = std::function<void(const nlohmann::ordered_json&)>;
using ListenerId = std::uint64_t;

class EventBus {
 public:
  ListenerId listen(std::string event, EventHandler handler);
  void unlisten(ListenerId id);
  void deliver(const std::string& event, const nlohmann::ordered_json& payload) const;

 private:
  mutable std::mutex mutex_;
  ListenerId next_id_ = 1;
  std::map<ListenerId, std::pair<std::string, EventHandler>> listeners_;
};

}  // namespace bryl::shell
