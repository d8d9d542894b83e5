// Turns a command's result into its success value.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "lib/json_record.h"
#include "lib/result.h"

namespace bryl {

// A command with no value answers JSON null.
inline nlohmann::ordered_json to_answer(const Unit&) {
  return nullptr;
}
template <class T>
nlohmann::ordered_json to_answer(const std::optional<T>& v) {
  // An empty optional answers null, and a present one answers as its value would.
  return v ? to_answer(*v) : nlohmann::ordered_json(nullptr);
}
// Any other type answers through encode_value and is chosen only when that call compiles for it.
template <class T>
nlohmann::ordered_json to_answer(const T& v) requires requires {
  encode_value(v);
}
{ return encode_value(v); }

}  // namespace bryl
