// The wire form of a command's one answer: a JSON success value, or an error that is always a
// JSON string.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "lib/app_error.h"

namespace bryl {

struct CommandAnswer {
  bool ok = true;
  nlohmann::ordered_json value;  // success value, or the error as a JSON string

  static CommandAnswer success(nlohmann::ordered_json v) { return {true, std::move(v)}; }
  static CommandAnswer failure(std::string text) { return {false, std::move(text)}; }

  // `{"ok":VALUE}` or `{"err":"TEXT"}`, one compact line.
  std::string to_line() const;
};

nlohmann::ordered_json serialize_app_error(const AppError& error);
CommandAnswer app_error_to_command_error(const AppError& error);

// Compact JSON that never throws: text that is not valid UTF-8 is written with replacement
// characters instead of failing.
std::string dump_compact(const nlohmann::ordered_json& value);
std::string dump_pretty(const nlohmann::ordered_json& value);

}  // namespace bryl
