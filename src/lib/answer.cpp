/*
 * Shapes command answers: an AppError becomes a failure whose value is its display text as a JSON
 * string, and answers are written as one compact line of JSON.
 */
#include "lib/answer.h"

namespace bryl {

using nlohmann::ordered_json;

ordered_json serialize_app_error(const AppError& error) {
  return ordered_json(error.display());
}

CommandAnswer app_error_to_command_error(const AppError& error) {
  return CommandAnswer{false, serialize_app_error(error)};
}

std::string dump_compact(const ordered_json& value) {
  // An indent of -1 writes no line breaks.
  return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

std::string dump_pretty(const ordered_json& value) {
  return value.dump(2, ' ', false, ordered_json::error_handler_t::replace);
}

std::string CommandAnswer::to_line() const {
  ordered_json line = ordered_json::object();
  line[ok ? "ok" : "err"] = value;
  return dump_compact(line);
}

}  // namespace bryl
