// Settings files that hold one record per PC: an object keyed by PC name, written with the names
// in ascending order; the older form of one record at the top level is read as this PC's entry.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "lib/answer.h"
#include "lib/json_record.h"

namespace bryl {

template <class T>
struct PerPcFileRaw {
  std::optional<T> single;          // the older single-record form
  std::map<std::string, T> per_pc;  // the per-PC form
};

// `enum_name` names the file's form in the one error given when neither form reads.
template <JsonRecord T>
std::variant<PerPcFileRaw<T>, ReadFailure> read_per_pc_file(std::string_view text,
                                                            const char* enum_name) {
  // The JSON reader would skip a byte-order mark; a settings file with one is not JSON.
  if (text.starts_with("\xEF\xBB\xBF")) return ReadFailure{"expected value at line 1 column 1"};
  auto parsed = parse_json_tree(text);
  if (auto* err = std::get_if<JsonReadError>(&parsed)) {
    return ReadFailure{describe_read_error(text, *err)};
  }
  const JsonNode& root = std::get<JsonNode>(parsed);
  PerPcFileRaw<T> raw;
  T single{};
  if (!decode_record(root, single, RecordSource::File)) {
    raw.single = std::move(single);
    return raw;
  }
  if (root.type == JsonNode::Type::Object) {
    bool all_read = true;
    for (const auto& [name, value] : root.members) {
      T entry{};
      if (decode_record(value, entry, RecordSource::File)) {
        all_read = false;
        break;
      }
      raw.per_pc[name] = std::move(entry);  // a later equal name replaces the earlier one
    }
    if (all_read) return raw;
  }
  return ReadFailure{std::string("data did not match any variant of untagged enum ") + enum_name};
}

// Every PC's entry; the single form becomes this PC's.
template <class T>
std::map<std::string, T> per_pc_entries(PerPcFileRaw<T> raw, const std::string& this_pc) {
  if (raw.single) return {{this_pc, std::move(*raw.single)}};
  return std::move(raw.per_pc);
}

template <JsonRecord T>
std::string write_per_pc_file(const std::map<std::string, T>& entries) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  // std::map orders std::string keys by their bytes, the order the file wants.
  for (const auto& [name, record] : entries) out[name] = encode_value(record);
  return dump_pretty(out);
}

}  // namespace bryl
