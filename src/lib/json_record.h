// Strict readers and writers of JSON records: a record lists its keys in order, each required or
// defaulted; values are typed strictly; every record also reads from an array of its values.
// The same rules serve settings files (with line and column) and command arguments.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "lib/json_tree.h"
#include "lib/result.h"

namespace bryl {

// One entry of a record's field list: the key read and written, the member it fills, and whether
// decoding fails when an object lacks the key. RecordTraits<T>::fields holds a tuple of these, and
// its order is both the key order for writing and the element order for arrays.
template <class Record, class Member>
struct RecordField {
  const char* key;
  Member Record::*member;
  // When false, a missing key leaves the member untouched, so it keeps whatever the record was
  // constructed with.
  bool required;
};

// Both makers are constexpr so that a fields tuple built from them can be a static constexpr
// member.
template <class Record, class Member>
constexpr RecordField<Record, Member> required_field(const char* key, Member Record::*m) {
  return {key, m, true};
}
template <class Record, class Member>
constexpr RecordField<Record, Member> optional_field(const char* key, Member Record::*m) {
  return {key, m, false};
}

// Specialise with `static constexpr const char* name` and `static constexpr auto fields`.
template <class T>
struct RecordTraits;

// Specialising RecordTraits with a fields member is enough to select the record overloads of
// decode_value and encode_value.
template <class T>
concept JsonRecord = requires {
  RecordTraits<T>::fields;
};

// Specialise with `static constexpr std::array<std::pair<T, const char*>, N> values` for
// enumerations stored as their lower-case names, and optionally `aliases` read as a value.
template <class T>
struct EnumTraits;

// An enumeration with EnumTraits<T>::values is read and written by name rather than by number.
template <class T>
concept JsonEnum = requires {
  EnumTraits<T>::values;
};

// Why a record could not be read, as the text the reader reports.
struct ReadFailure {
  // Already fully formatted: from a file it ends with the line and column, from an argument it is
  // the bare message.
  std::string message;
};

// A decoding failure. offset is the byte offset in the source text, present only when the node
// came from text; read_record_text turns it into a line and column.
struct DecodeError {
  std::string message;
  std::optional<std::size_t> offset;
};

using DecodeStatus = std::optional<DecodeError>;

namespace json_record_detail {

// Attaches the node's end offset only for nodes parsed from text; trees converted from arguments
// have has_position false and get no offset.
inline DecodeError at(const JsonNode& node, std::string message) {
  return DecodeError{std::move(message),
                     node.has_position ? std::optional(node.end) : std::nullopt};
}

// Example: the string "x" where a boolean was wanted gives invalid type: string "x", expected a
// boolean.
inline DecodeError invalid_type(const JsonNode& node, std::string_view expected) {
  return at(node,
            "invalid type: " + describe_unexpected(node) + ", expected " + std::string(expected));
}

// The name a target type gets in range and type errors. Any integral type not listed here reports
// as i64.
template <class Int>
std::string integer_name() {
  if constexpr (std::is_same_v<Int, std::uint8_t>) return "u8";
  if constexpr (std::is_same_v<Int, std::uint16_t>) return "u16";
  if constexpr (std::is_same_v<Int, std::uint32_t>) return "u32";
  if constexpr (std::is_same_v<Int, std::uint64_t>) return "u64";
  if constexpr (std::is_same_v<Int, std::int8_t>) return "i8";
  if constexpr (std::is_same_v<Int, std::int16_t>) return "i16";
  if constexpr (std::is_same_v<Int, std::int32_t>) return "i32";
  return "i64";
}

}  // namespace json_record_detail

// Only a JSON string is accepted; numbers and null are not turned into text.
inline DecodeStatus decode_value(const JsonNode& node, std::string& out) {
  if (node.type != JsonNode::Type::String) {
    return json_record_detail::invalid_type(node, "a string");
  }
  out = node.text;
  return std::nullopt;
}

// Nothing is coerced: 0, 1 and "true" are all type errors.
inline DecodeStatus decode_value(const JsonNode& node, bool& out) {
  if (node.type != JsonNode::Type::Bool) {
    return json_record_detail::invalid_type(node, "a boolean");
  }
  out = node.boolean;
  return std::nullopt;
}

// Reads any integer type except bool. A value outside the target's range is refused rather than
// cast.
template <class Int>
requires(std::is_integral_v<Int> && !std::is_same_v<Int, bool>) DecodeStatus
    decode_value(const JsonNode& node, Int& out) {
  using namespace json_record_detail;
  const std::string name = integer_name<Int>();
  auto out_of_range = [&] {
    return at(node, "invalid value: " + describe_unexpected(node) + ", expected " + name);
  };
  // Non-negative integers from text arrive as UInt. Example: 300 read into uint8_t exceeds 255 and
  // gives invalid value: integer `300`, expected u8.
  if (node.type == JsonNode::Type::UInt) {
    if (node.uinteger > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) {
      return out_of_range();
    }
    out = static_cast<Int>(node.uinteger);
    return std::nullopt;
  }
  if (node.type == JsonNode::Type::Int) {
    // Int nodes from text are negative, but a converted argument may hold a non-negative value
    // here too. For unsigned targets the sign is checked first, so the cast to uint64_t cannot
    // wrap.
    if constexpr (std::is_unsigned_v<Int>) {
      if (node.integer < 0 ||
          static_cast<std::uint64_t>(node.integer) > std::numeric_limits<Int>::max()) {
        return out_of_range();
      }
    } else {
      // For signed targets both bounds are checked; for example, -129 read into int8_t fails.
      if (node.integer < std::numeric_limits<Int>::min() ||
          node.integer > std::numeric_limits<Int>::max()) {
        return out_of_range();
      }
    }
    out = static_cast<Int>(node.integer);
    return std::nullopt;
  }
  // Floats are refused too, so 1.0 is not accepted where an integer is expected.
  return invalid_type(node, name);
}

// Integers widen to double; magnitudes above 2^53 may lose precision in that conversion.
inline DecodeStatus decode_value(const JsonNode& node, double& out) {
  switch (node.type) {
    case JsonNode::Type::Float:
      out = node.number;
      return std::nullopt;
    case JsonNode::Type::Int:
      out = static_cast<double>(node.integer);
      return std::nullopt;
    case JsonNode::Type::UInt:
      out = static_cast<double>(node.uinteger);
      return std::nullopt;
    default:
      return json_record_detail::invalid_type(node, "f64");
  }
}

// A text that may also be null (null reads as absent).
inline DecodeStatus decode_value(const JsonNode& node, std::optional<std::string>& out) {
  // Null clears the optional. Any other value that is not a string fails with the same wording the
  // plain string reader uses.
  if (node.type == JsonNode::Type::Null) {
    out.reset();
    return std::nullopt;
  }
  std::string s;
  if (auto e = decode_value(node, s)) {
    e->message = "invalid type: " + describe_unexpected(node) + ", expected a string";
    return e;
  }
  out = std::move(s);
  return std::nullopt;
}

// Any JSON value, key order kept.
DecodeStatus decode_value(const JsonNode& node, nlohmann::ordered_json& out);

// A JSON object of texts, read into a map that keeps no order.
DecodeStatus decode_value(const JsonNode& node, std::map<std::string, std::string>& out);

// Declared ahead of their definitions so that the enum, vector and record decoders can refer to
// one another.
template <class T>
DecodeStatus decode_value(const JsonNode& node, std::vector<T>& out);

template <JsonRecord T>
DecodeStatus decode_value(const JsonNode& node, T& out);

// Compares the exact text, case-sensitively, first against the canonical names and then against
// any aliases.
template <JsonEnum T>
DecodeStatus decode_value(const JsonNode& node, T& out) {
  using namespace json_record_detail;
  if (node.type != JsonNode::Type::String) return invalid_type(node, "variant identifier");
  for (const auto& [value, name] : EnumTraits<T>::values) {
    if (node.text == name) {
      out = value;
      return std::nullopt;
    }
  }
  if constexpr (requires { EnumTraits<T>::aliases; }) {
    for (const auto& [value, name] : EnumTraits<T>::aliases) {
      if (node.text == name) {
        out = value;
        return std::nullopt;
      }
    }
  }
  // Lists only the canonical names, never the aliases. With values a, b and c the error reads
  // expected one of `a`, `b` or `c`; with a single value it reads expected `a`.
  std::string expected;
  const auto& values = EnumTraits<T>::values;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) expected += i + 1 == values.size() ? " or " : ", ";
    expected += std::string("`") + values[i].second + "`";
  }
  return at(node, "unknown variant `" + node.text + "`, expected " +
                      (values.size() > 1 ? "one of " : "") + expected);
}

// Each element is read with its own decoder. The first element that fails ends the read, leaving
// out holding the elements decoded before it.
template <class T>
DecodeStatus decode_value(const JsonNode& node, std::vector<T>& out) {
  if (node.type != JsonNode::Type::Array) {
    return json_record_detail::invalid_type(node, "a sequence");
  }
  out.clear();
  out.reserve(node.items.size());
  for (const auto& item : node.items) {
    // Each element starts value-initialised, so optional fields of a record element keep their
    // defaults.
    T value{};
    if (auto e = decode_value(item, value)) return e;
    out.push_back(std::move(value));
  }
  return std::nullopt;
}

// Where a record is read from decides two texts: an array longer than the record fails as
// trailing text in a file and by its length in an argument.
enum class RecordSource { File, Argument };

// Reads a record either from an object, by key, or from an array, by position. It returns at the
// first problem it finds, so a record with several faults reports only one of them.
template <JsonRecord T>
DecodeStatus decode_record(const JsonNode& node, T& out, RecordSource source) {
  using namespace json_record_detail;
  constexpr auto& fields = RecordTraits<T>::fields;
  // The number of fields, known at compile time; it sizes seen and bounds the array form.
  constexpr std::size_t count = std::tuple_size_v<std::remove_cvref_t<decltype(fields)>>;
  // Error texts name the record as struct Name, as in expected struct Name with 3 elements.
  const std::string record_text = std::string("struct ") + RecordTraits<T>::name;

  // Object form: members are walked in text order and matched to fields by key. A key that matches
  // no field leaves status empty, so unknown keys are ignored.
  if (node.type == JsonNode::Type::Object) {
    // seen[i] marks field i as already read. It catches a key given twice and, afterwards, finds
    // required fields that were left out.
    std::array<bool, count> seen{};
    for (std::size_t m = 0; m < node.members.size(); ++m) {
      const auto& [key, value] = node.members[m];
      DecodeStatus status;
      bool matched = false;
      std::size_t index = 0;
      // The fold runs once per field, in tuple order, and index counts along with it so that seen
      // lines up with the field being tested.
      std::apply(
          [&](const auto&... field) {
            (([&] {
               // matched stops the search at the first field whose key equals this key; if two
               // fields shared a key, only the first would ever be filled.
               if (!matched && key == field.key) {
                 matched = true;
                 if (seen[index]) {
                   // A duplicate is reported at the end of its key (key_ends[m]) rather than at
                   // the end of its value; trees without positions report no offset.
                   status = DecodeError{"duplicate field `" + key + "`",
                                        node.has_position && m < node.key_ends.size()
                                            ? std::optional(node.key_ends[m])
                                            : std::nullopt};
                 } else {
                   seen[index] = true;
                   // Decodes straight into the member, so when a later member fails, the members
                   // read before it stay set.
                   status = decode_value(value, out.*(field.member));
                 }
               }
               ++index;
             }()),
             ...);
          },
          fields);
      // Stops at the first bad member, before any check for missing fields.
      if (status) return status;
    }
    // After all members are read, the first required field never seen, taken in field order, is
    // reported at the object's end offset.
    DecodeStatus missing;
    std::size_t index = 0;
    std::apply(
        [&](const auto&... field) {
          (([&] {
             if (!missing && !seen[index] && field.required) {
               missing = at(node, std::string("missing field `") + field.key + "`");
             }
             ++index;
           }()),
           ...);
        },
        fields);
    return missing;
  }

  // Array form: element i fills field i. Extra elements are an error, and the array may stop early
  // only where every field past its end is optional.
  if (node.type == JsonNode::Type::Array) {
    const std::string positional = record_text + " with " + std::to_string(count) + " elements";
    if (node.items.size() > count) {
      if (source == RecordSource::File) {
        // From a file, the error points at the end of the first element past the record. Example:
        // [1,2,3] for a two-field record points just after the 3.
        const JsonNode& extra = node.items[count];
        return DecodeError{"trailing characters",
                           extra.has_position ? std::optional(extra.end) : std::nullopt};
      }
      // From an argument there is no position, so the error names the length instead: invalid
      // length 3, expected fewer elements in array.
      return at(node, "invalid length " + std::to_string(node.items.size()) +
                          ", expected fewer elements in array");
    }
    DecodeStatus status;
    std::size_t index = 0;
    std::apply(
        [&](const auto&... field) {
          (([&] {
             // Once a field has failed, the remaining steps of the fold do nothing.
             if (status) return;
             if (index < node.items.size()) {
               status = decode_value(node.items[index], out.*(field.member));
             } else if (field.required) {
               status = at(node, "invalid length " + std::to_string(node.items.size()) +
                                     ", expected " + positional);
             }
             ++index;
           }()),
           ...);
        },
        fields);
    return status;
  }

  // Any other node type, such as a string or a number, is a type error that names the record.
  return invalid_type(node, record_text);
}

template <JsonRecord T>
DecodeStatus decode_value(const JsonNode& node, T& out) {
  // Nested records take their wording from the node: only trees parsed from text carry positions,
  // so records in settings files get the file wording and argument records get the argument
  // wording.
  return decode_record(node, out, node.has_position ? RecordSource::File : RecordSource::Argument);
}

// Reads a record from a settings file's text; errors carry " at line {} column {}".
template <JsonRecord T>
std::variant<T, ReadFailure> read_record_text(std::string_view text) {
  // A syntax error comes back with a byte offset, and describe_read_error adds the line and column
  // to it.
  auto parsed = parse_json_tree(text);
  if (auto* err = std::get_if<JsonReadError>(&parsed)) {
    return ReadFailure{describe_read_error(text, *err)};
  }
  T record{};
  // The whole text must be this one record, so its top level must be an object or an array.
  if (auto e = decode_record(std::get<JsonNode>(parsed), record, RecordSource::File)) {
    // Decode errors go through the same formatting; an error without an offset keeps its bare
    // message.
    return ReadFailure{describe_read_error(text, JsonReadError{e->message, e->offset})};
  }
  return record;
}

// Reads any decodable value from an already parsed argument; errors carry no position.
template <class T>
std::variant<T, ReadFailure> read_argument_value(const nlohmann::ordered_json& value) {
  // The only failure json_tree_from reports is the depth limit. The resulting tree carries no
  // positions, so decoding uses the argument wording.
  auto tree = json_tree_from(value);
  if (auto* err = std::get_if<JsonReadError>(&tree)) return ReadFailure{err->message};
  T out{};
  if (auto e = decode_value(std::get<JsonNode>(tree), out)) return ReadFailure{e->message};
  return out;
}

// Writing: records become objects with their keys in record order.
inline nlohmann::ordered_json encode_value(const std::string& v) {
  return v;
}
inline nlohmann::ordered_json encode_value(bool v) {
  return v;
}
template <class Int>
requires(std::is_arithmetic_v<Int> && !std::is_same_v<Int, bool>) nlohmann::ordered_json
    encode_value(Int v) {
  return v;
}
inline nlohmann::ordered_json encode_value(const std::optional<std::string>& v) {
  // Writing is the mirror of reading: an absent value becomes null, and the key is still written.
  return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}
inline nlohmann::ordered_json encode_value(const nlohmann::ordered_json& v) {
  return v;
}
inline nlohmann::ordered_json encode_value(const std::map<std::string, std::string>& v) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  // Keys come out sorted, because std::map keeps them in order.
  for (const auto& [k, s] : v) out[k] = s;
  return out;
}
template <JsonEnum T>
nlohmann::ordered_json encode_value(T v) {
  // A value not listed in EnumTraits is written as null, which the enum reader refuses when it is
  // read back.
  for (const auto& [value, name] : EnumTraits<T>::values) {
    if (value == v) return name;
  }
  return nullptr;
}
template <class T>
nlohmann::ordered_json encode_value(const std::vector<T>& v);
template <JsonRecord T>
nlohmann::ordered_json encode_value(const T& record) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  // Every field is written, in fields order, whether or not it is required; required only matters
  // when reading.
  std::apply(
      [&](const auto&... field) { ((out[field.key] = encode_value(record.*(field.member))), ...); },
      RecordTraits<T>::fields);
  return out;
}
template <class T>
nlohmann::ordered_json encode_value(const std::vector<T>& v) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& item : v) out.push_back(encode_value(item));
  return out;
}

}  // namespace bryl
