/*
 * Converts a position-carrying JsonNode tree back into ordered JSON, and reads an object of
 * strings into a map, for the two decode_value overloads the header declares without a body. Both
 * report success as an empty DecodeStatus.
 */
#include "lib/json_record.h"

namespace bryl {

namespace {
// Rebuilds the value recursively, putting object members in text order; when a key repeats, out[k]
// overwrites the earlier value, so the last value wins.
nlohmann::ordered_json to_json(const JsonNode& node) {
  switch (node.type) {
    case JsonNode::Type::Null:
      return nullptr;
    case JsonNode::Type::Bool:
      return node.boolean;
    case JsonNode::Type::Int:
      return node.integer;
    case JsonNode::Type::UInt:
      return node.uinteger;
    case JsonNode::Type::Float:
      return node.number;
    case JsonNode::Type::String:
      return node.text;
    case JsonNode::Type::Array: {
      auto out = nlohmann::ordered_json::array();
      for (const auto& item : node.items) out.push_back(to_json(item));
      return out;
    }
    case JsonNode::Type::Object: {
      auto out = nlohmann::ordered_json::object();
      for (const auto& [k, v] : node.members) out[k] = to_json(v);
      return out;
    }
  }
  return nullptr;
}
}  // namespace

DecodeStatus decode_value(const JsonNode& node, nlohmann::ordered_json& out) {
  out = to_json(node);
  return std::nullopt;
}

// A duplicate key replaces the value read before it. The first member that is not a string stops
// the read and leaves out partly filled.
DecodeStatus decode_value(const JsonNode& node, std::map<std::string, std::string>& out) {
  if (node.type != JsonNode::Type::Object) {
    return json_record_detail::invalid_type(node, "a map");
  }
  out.clear();
  for (const auto& [k, v] : node.members) {
    std::string s;
    if (auto e = decode_value(v, s)) return e;
    out[k] = std::move(s);
  }
  return std::nullopt;
}

}  // namespace bryl
