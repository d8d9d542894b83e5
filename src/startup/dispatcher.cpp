/*
 * Finds a command by its exact name through a hash index that is built once over command_table,
 * then runs the entry it finds. Names outside the fixed length range are rejected before any
 * hashing. The index holds pointers into the static table, so those pointers stay valid for the
 * whole process.
 */
#include "startup/dispatcher.h"

#include <algorithm>
#include <unordered_map>

namespace bryl {

namespace {
// No command name is shorter or longer; others are rejected before any comparison.
constexpr std::size_t kShortestName = 8;
constexpr std::size_t kLongestName = 39;

const std::unordered_map<std::string_view, const CommandEntry*>& index() {
  static const auto map = [] {
    std::unordered_map<std::string_view, const CommandEntry*> m;
    // emplace does not overwrite an existing key, so when two entries share a name the earlier one
    // in the table wins.
    for (const auto& entry : command_table()) m.emplace(entry.name, &entry);
    return m;
  }();
  return map;
}
}  // namespace

const CommandEntry* find_command(std::string_view name) {
  // A 7-character name, or one of 40 characters, returns null at once without touching the index.
  if (name.size() < kShortestName || name.size() > kLongestName) return nullptr;
  auto it = index().find(name);
  return it == index().end() ? nullptr : it->second;
}

bool dispatch_command(shell::App& app, shell::CommandCall& call) {
  const CommandEntry* entry = find_command(call.name);
  if (!entry) return false;
  // True is returned once the entry has run, whether it answered at once or will answer later.
  entry->run(app, call);
  return true;
}

}  // namespace bryl
