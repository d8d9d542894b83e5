// A parsed JSON value that remembers where each part ended in the text and keeps duplicate keys,
// so that record readers can report strict errors with a line and column.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bryl {

struct JsonPos {
  std::size_t line = 1;
  std::size_t column = 0;
};

struct JsonNode {
  enum class Type { Null, Bool, Int, UInt, Float, String, Array, Object };

  Type type = Type::Null;
  bool boolean = false;
  std::int64_t integer = 0;
  std::uint64_t uinteger = 0;
  double number = 0;
  std::string text;
  std::vector<JsonNode> items;
  std::vector<std::pair<std::string, JsonNode>> members;  // in text order, duplicates kept
  std::vector<std::size_t> key_ends;                      // byte offset after each key
  std::size_t end = 0;                                    // byte offset after the value
  bool has_position = false;
};

// Where a read went wrong: the reader's message and, for text, the byte offset.
struct JsonReadError {
  std::string message;
  std::optional<std::size_t> offset;
};

// JSON text nested deeper than this is refused.
inline constexpr std::size_t kJsonDepthLimit = 128;

// Parses one JSON value; blanks may surround it, anything else after it is an error.
std::variant<JsonNode, JsonReadError> parse_json_tree(std::string_view text);

// The same shape from an already parsed value (no positions, no duplicates).
std::variant<JsonNode, JsonReadError> json_tree_from(const nlohmann::ordered_json& value);

JsonPos position_at(std::string_view text, std::size_t offset);
// "msg at line L column C" for text errors, "msg" otherwise.
std::string describe_read_error(std::string_view text, const JsonReadError& error);

// How a value found in place of the expected one is named in error texts ("integer `5`").
std::string describe_unexpected(const JsonNode& node);

}  // namespace bryl
