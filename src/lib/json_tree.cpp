/*
 * Parses JSON text into JsonNode trees through nlohmann's SAX interface, records the byte offset
 * where each value and key ends, keeps duplicate keys, and maps the library's error texts to short
 * fixed messages. A counting iterator feeds the parser and publishes how many bytes it has
 * consumed. TreeBuilder reads that shared count in each callback, builds open containers on a
 * stack and attaches each finished node to its parent. json_tree_from gives an already parsed
 * value the same shape without positions, and the remaining functions turn offsets and nodes into
 * error text.
 */
#include "lib/json_tree.h"

#include <charconv>
#include <iterator>

namespace bryl {

namespace {

// An input iterator that tells the parser's owner how many bytes have been consumed, which is
// the only position the SAX interface does not hand out itself.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator() = default;
  // consumed is the counter shared with TreeBuilder; the end iterator is built with null, so it
  // never writes to the count.
  CountingIterator(const char* p, const char* base, std::size_t* consumed)
      : p_(p), base_(base), consumed_(consumed) {}
  reference operator*() const { return *p_; }
  // Updates the count on every advance, so the count always equals the offset just past the last
  // character read.
  CountingIterator& operator++() {
    ++p_;
    if (consumed_) *consumed_ = static_cast<std::size_t>(p_ - base_);
    return *this;
  }
  CountingIterator operator++(int) {
    auto copy = *this;
    ++*this;
    return copy;
  }
  // Equality compares positions only, so the end iterator matches whatever its counter is.
  bool operator==(const CountingIterator& o) const { return p_ == o.p_; }
  bool operator!=(const CountingIterator& o) const { return p_ != o.p_; }

 private:
  const char* p_ = nullptr;
  const char* base_ = nullptr;
  std::size_t* consumed_ = nullptr;
};

// SAX handler. A callback that returns false stops the parse; this happens on a parse error, on
// the depth limit and on binary input.
class TreeBuilder : public nlohmann::json_sax<nlohmann::ordered_json> {
 public:
  // consumed points at the counter the CountingIterator updates; text is kept so that characters
  // around that offset can be inspected.
  TreeBuilder(std::string_view text, const std::size_t* consumed)
      : text_(text), consumed_(consumed) {}

  bool null() override { return add(JsonNode{}); }
  bool boolean(bool v) override {
    JsonNode n;
    n.type = JsonNode::Type::Bool;
    n.boolean = v;
    return add(std::move(n));
  }
  bool number_integer(number_integer_t v) override {
    JsonNode n;
    n.type = JsonNode::Type::Int;
    n.integer = v;
    return add(std::move(n), true);
  }
  bool number_unsigned(number_unsigned_t v) override {
    JsonNode n;
    n.type = JsonNode::Type::UInt;
    n.uinteger = v;
    return add(std::move(n), true);
  }
  bool number_float(number_float_t v, const string_t&) override {
    JsonNode n;
    n.type = JsonNode::Type::Float;
    n.number = v;
    return add(std::move(n), true);
  }
  bool string(string_t& v) override {
    JsonNode n;
    n.type = JsonNode::Type::String;
    n.text = std::move(v);
    return add(std::move(n));
  }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(JsonNode::Type::Object); }
  // Saves the consumed count at the moment the key is reported, as the key's end offset, for use
  // when its value is attached.
  bool key(string_t& k) override {
    pending_key_ = std::move(k);
    key_end_ = *consumed_;
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(JsonNode::Type::Array); }
  bool end_array() override { return close(); }

  // Stores the classified message at the current count and returns false, so sax_parse stops and
  // the error is read from error_.
  bool parse_error(std::size_t, const std::string& last_token,
                   const nlohmann::detail::exception& ex) override {
    error_ = JsonReadError{classify(ex.what(), last_token), *consumed_};
    return false;
  }

  // parse_json_tree reads these once the parse is done: a set error_ means failure, and root_
  // holds the finished top-level value.
  std::optional<JsonReadError> error_;
  std::optional<JsonNode> root_;

 private:
  // The stack size is the number of open containers, so a 129th nested level is refused. The key
  // of an object member is pushed onto keys_ with its container, because pending_key_ is
  // overwritten by the members inside it.
  bool open(JsonNode::Type type) {
    if (stack_.size() >= kJsonDepthLimit) {
      error_ = JsonReadError{"recursion limit exceeded", *consumed_};
      return false;
    }
    JsonNode n;
    n.type = type;
    n.has_position = true;
    if (!stack_.empty() && stack_.back().type == JsonNode::Type::Object) {
      keys_.push_back({std::move(pending_key_), key_end_});
    } else {
      keys_.push_back({});
    }
    stack_.push_back(std::move(n));
    last_structural_ = type == JsonNode::Type::Object ? '{' : '[';
    return true;
  }

  // Ends the innermost container at the current offset and hands it to its parent, together with
  // the key saved when it opened.
  bool close() {
    JsonNode n = std::move(stack_.back());
    stack_.pop_back();
    n.end = *consumed_;
    auto [key, key_end] = std::move(keys_.back());
    keys_.pop_back();
    return attach(std::move(n), std::move(key), key_end);
  }

  // Scalars attach at once, with the pending key. Example: in [12] the number is reported only
  // after ] is read, so the count is 4; text[3] is ] and not a number character, so end becomes 3.
  bool add(JsonNode n, bool numeric = false) {
    n.has_position = true;
    // A number is only known to have ended once the parser has read one character past it.
    n.end = numeric && *consumed_ > 0 && *consumed_ <= text_.size() &&
                    !is_number_char(text_[*consumed_ - 1])
                ? *consumed_ - 1
                : *consumed_;
    return attach(std::move(n), std::move(pending_key_), key_end_);
  }

  static bool is_number_char(char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
  }

  // A node finished while no container is open is the root. In an object, each member's key end
  // goes into key_ends at the same index as the member.
  bool attach(JsonNode n, std::string key, std::size_t key_end) {
    if (stack_.empty()) {
      root_ = std::move(n);
      return true;
    }
    JsonNode& parent = stack_.back();
    if (parent.type == JsonNode::Type::Object) {
      parent.members.emplace_back(std::move(key), std::move(n));
      parent.key_ends.push_back(key_end);
    } else {
      parent.items.push_back(std::move(n));
    }
    return true;
  }

  // Maps nlohmann's exception text to fixed messages by substring. The tests run in this order and
  // the first match wins, so the end-of-input cases are settled before the generic expected-token
  // cases.
  std::string classify(const std::string& what, const std::string& last_token) const {
    auto has = [&](const char* s) { return what.find(s) != std::string::npos; };
    if (has("; expected end of input")) return "trailing characters";
    if (has("missing closing quote")) return "EOF while parsing a string";
    if (has("unexpected end of input")) {
      if (stack_.empty() && !root_) return "EOF while parsing a value";
      if (has("while parsing value")) return "EOF while parsing a value";
      if (!stack_.empty() && stack_.back().type == JsonNode::Type::Array)
        return "EOF while parsing a list";
      return "EOF while parsing an object";
    }
    if (has("control character")) {
      return "control character (\\u0000-\\u001F) found while parsing a string";
    }
    if (has("surrogate")) return "lone leading surrogate in hex escape";
    if (has("invalid string")) {
      if (has("escape") || has("'\\u'")) return "invalid escape";
      return "invalid unicode code point";
    }
    // An invalid literal whose token begins with a minus sign or a digit is reported as a number
    // error.
    if (has("invalid number") || (has("invalid literal") && is_number_start(last_token))) {
      return "invalid number";
    }
    const std::size_t at = *consumed_;
    // A closing bracket consumed right after a comma, as in [1,] or {"a":1,}, is reported as a
    // trailing comma.
    const bool closing =
        at > 0 && at <= text_.size() && (text_[at - 1] == ']' || text_[at - 1] == '}');
    if (closing && previous_non_blank_is_comma()) return "trailing comma";
    if (has("while parsing object key")) return "key must be a string";
    if (has("while parsing object separator")) return "expected `:`";
    if (has("while parsing array")) return "expected `,` or `]`";
    if (has("while parsing object")) return "expected `,` or `}`";
    return "expected value";
  }

  static bool is_number_start(const std::string& token) {
    return !token.empty() && (token[0] == '-' || (token[0] >= '0' && token[0] <= '9'));
  }

  // Steps back past the closing bracket, then over spaces, tabs, CR and LF; the result is true
  // only when the first other byte is a comma.
  bool previous_non_blank_is_comma() const {
    std::size_t i = *consumed_;
    if (i == 0 || i > text_.size()) return false;
    --i;  // the closing bracket itself
    while (i > 0) {
      char c = text_[--i];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
      return c == ',';
    }
    return false;
  }

  std::string_view text_;
  const std::size_t* consumed_;
  // The open containers, innermost last. keys_ runs alongside it with one entry per open
  // container, left empty when that container is not an object member.
  std::vector<JsonNode> stack_;
  std::vector<std::pair<std::string, std::size_t>> keys_;
  std::string pending_key_;
  std::size_t key_end_ = 0;
  char last_structural_ = 0;
};

// Writes the shortest form from to_chars and appends .0 when it has no point, no exponent and no n
// (as in nan or inf), so 5.0 shows as 5.0 rather than 5.
std::string format_float(double v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, end);
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

std::string debug_quoted(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

}  // namespace

std::variant<JsonNode, JsonReadError> parse_json_tree(std::string_view text) {
  // nlohmann skips a byte-order mark on its own; a settings file that starts with one is not JSON.
  if (text.starts_with("\xEF\xBB\xBF")) return JsonReadError{"expected value", 1};
  // The counter starts at 0 and is advanced by the first iterator as the parser reads.
  std::size_t consumed = 0;
  TreeBuilder builder(text, &consumed);
  CountingIterator first(text.data(), text.data(), &consumed);
  CountingIterator last(text.data() + text.size(), text.data(), nullptr);
  bool ok = false;
  try {
    ok = nlohmann::ordered_json::sax_parse(first, last, &builder);
  } catch (const std::exception& e) {
    // An exception that escapes sax_parse is returned with its own text, at the offset reached so
    // far.
    return JsonReadError{e.what(), consumed};
  }
  // An error recorded by the builder takes precedence over the return value. A parse that neither
  // records an error nor produces a root is reported as EOF.
  if (builder.error_) return *builder.error_;
  if (!ok || !builder.root_) return JsonReadError{"EOF while parsing a value", consumed};
  return std::move(*builder.root_);
}

namespace {
// Copies a nlohmann value into a JsonNode recursively. Positions stay unset, and object keys
// follow the value's own order, which holds no duplicates. depth counts the containers above this
// one, so text and arguments share the same 128-level limit.
std::optional<JsonReadError> convert(const nlohmann::ordered_json& v, JsonNode& out,
                                     std::size_t depth) {
  using T = nlohmann::ordered_json::value_t;
  switch (v.type()) {
    case T::null:
    case T::discarded:
      out.type = JsonNode::Type::Null;
      break;
    case T::boolean:
      out.type = JsonNode::Type::Bool;
      out.boolean = v.get<bool>();
      break;
    case T::number_integer:
      out.type = JsonNode::Type::Int;
      out.integer = v.get<std::int64_t>();
      break;
    case T::number_unsigned:
      out.type = JsonNode::Type::UInt;
      out.uinteger = v.get<std::uint64_t>();
      break;
    case T::number_float:
      out.type = JsonNode::Type::Float;
      out.number = v.get<double>();
      break;
    case T::string:
      out.type = JsonNode::Type::String;
      out.text = v.get<std::string>();
      break;
    // Binary data becomes an empty array; its bytes are not copied.
    case T::binary:
      out.type = JsonNode::Type::Array;
      break;
    case T::array:
    case T::object:
      if (depth >= kJsonDepthLimit) return JsonReadError{"recursion limit exceeded", {}};
      if (v.is_array()) {
        out.type = JsonNode::Type::Array;
        // items is sized first so that each element is converted in place.
        out.items.resize(v.size());
        for (std::size_t i = 0; i < v.size(); ++i) {
          if (auto e = convert(v[i], out.items[i], depth + 1)) return e;
        }
      } else {
        out.type = JsonNode::Type::Object;
        for (const auto& [k, item] : v.items()) {
          out.members.emplace_back(k, JsonNode{});
          if (auto e = convert(item, out.members.back().second, depth + 1)) return e;
        }
      }
      break;
  }
  return std::nullopt;
}
}  // namespace

std::variant<JsonNode, JsonReadError> json_tree_from(const nlohmann::ordered_json& value) {
  JsonNode root;
  if (auto e = convert(value, root, 0)) return *e;
  return root;
}

JsonPos position_at(std::string_view text, std::size_t offset) {
  JsonPos pos;
  // An offset past the end is clamped, so an error at the end of the text still gets a position.
  offset = std::min(offset, text.size());
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++pos.line;
      pos.column = 0;
    } else {
      ++pos.column;
    }
  }
  return pos;
}

std::string describe_read_error(std::string_view text, const JsonReadError& error) {
  if (!error.offset) return error.message;
  JsonPos p = position_at(text, *error.offset);
  return error.message + " at line " + std::to_string(p.line) + " column " +
         std::to_string(p.column);
}

// Scalars show their value and containers show only their kind. Floats go through format_float, so
// 1.0 reads as floating point `1.0`.
std::string describe_unexpected(const JsonNode& node) {
  switch (node.type) {
    case JsonNode::Type::Null:
      return "null";
    case JsonNode::Type::Bool:
      return std::string("boolean `") + (node.boolean ? "true" : "false") + "`";
    case JsonNode::Type::Int:
      return "integer `" + std::to_string(node.integer) + "`";
    case JsonNode::Type::UInt:
      return "integer `" + std::to_string(node.uinteger) + "`";
    case JsonNode::Type::Float:
      return "floating point `" + format_float(node.number) + "`";
    case JsonNode::Type::String:
      return "string " + debug_quoted(node.text);
    case JsonNode::Type::Array:
      return "sequence";
    case JsonNode::Type::Object:
      return "map";
  }
  return "value";
}

}  // namespace bryl
