// The managed states: one value per type for the whole process, registered before the shell
// runs and handed out by type.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeindex>
#include <unordered_map>

namespace bryl::shell {

class StateRegistry {
 public:
  // Returns false when a value of that type is already registered; the first one stays.
  template <class T>
  bool manage(std::shared_ptr<T> value) {
    return states_.emplace(std::type_index(typeid(T)), std::move(value)).second;
  }

  template <class T>
  T& get() const {
    auto it = states_.find(std::type_index(typeid(T)));
    if (it == states_.end()) {
      // Asking for a state that run() never registered is a programming error.
      std::fprintf(stderr, "state requested but not managed: %s\n", typeid(T).name());
      std::abort();
    }
    return *static_cast<T*>(it->second.get());
  }

  template <class T>
  bool has() const {
    return states_.contains(std::type_index(typeid(T)));
  }

  std::size_t size() const { return states_.size(); }

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace bryl::shell
