/*
 * Converts values between JSON and statement parameters or cell text, and rewrites numbered "@Pn"
 * markers into the positional "?" that ODBC binds. mark_parameters walks the text once, copying
 * quoted runs and comments unchanged. It records, for each "?", the marker number it replaced, so
 * the caller can bind params by that order.
 */
#include "services/db/sql_values.h"

#include <limits>

namespace bryl {

Status bind_json_value(SqlParams& params, const nlohmann::ordered_json& value) {
  using Type = nlohmann::ordered_json::value_t;
  switch (value.type()) {
    case Type::null:
      // A JSON null is bound as a typed null text value.
      params.emplace_back(SqlNullText{});
      return ok_status();
    case Type::boolean:
      params.emplace_back(value.get<bool>());
      return ok_status();
    case Type::number_unsigned: {
      auto n = value.get<std::uint64_t>();
      if (n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        params.emplace_back(static_cast<std::int64_t>(n));
      } else {
        // Above INT64_MAX the value becomes a double and loses precision past 2^53; for example
        // 2^63 binds as 9223372036854775808.0.
        params.emplace_back(static_cast<double>(n));
      }
      return ok_status();
    }
    case Type::number_integer:
      params.emplace_back(value.get<std::int64_t>());
      return ok_status();
    case Type::number_float:
      params.emplace_back(value.get<double>());
      return ok_status();
    case Type::string:
      params.emplace_back(value.get<std::string>());
      return ok_status();
    // Arrays, objects, binary and discarded values are refused.
    default:
      return AppError::message("Unsupported data type in JSON");
  }
}

std::vector<std::string> sql_placeholders(std::size_t first, std::size_t last) {
  std::vector<std::string> out;
  // The `first <= last` guard yields an empty list when first > last, so placeholder_list(0) gives
  // "".
  for (std::size_t i = first; i <= last && first <= last; ++i) {
    out.push_back("@P" + std::to_string(i));
    // Stops before ++i would wrap to 0 and loop forever.
    if (i == std::numeric_limits<std::size_t>::max()) break;
  }
  return out;
}

std::string placeholder_list(std::size_t count) {
  std::string out;
  for (const auto& marker : sql_placeholders(1, count)) {
    if (!out.empty()) out += ", ";
    out += marker;
  }
  return out;
}

std::string json_text(const nlohmann::ordered_json& value) {
  if (value.is_null()) return {};
  if (value.is_string()) return value.get<std::string>();
  // Non-strings are dumped compactly and without ASCII escaping; invalid UTF-8 is replaced instead
  // of throwing.
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string excel_text(std::string_view text) {
  // Empty stays empty. "abc" becomes ="abc" so a spreadsheet shows it as text.
  if (text.empty()) return {};
  std::string out = "=\"";
  out += text;
  out += '"';
  return out;
}

std::string_view unwrap_excel_text(std::string_view cell) {
  // Needs at least three characters; ="" unwraps to an empty view. For any x,
  // unwrap_excel_text(excel_text(x)) gives back x.
  if (cell.size() >= 3 && cell.substr(0, 2) == "=\"" && cell.back() == '"') {
    return cell.substr(2, cell.size() - 3);
  }
  return cell;
}

namespace {

bool is_name_char(char c) {
  // Bytes of 0x80 and above count as name characters, so a UTF-8 letter next to "@P1" stops it
  // from being a marker.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '@' || c == '#' || c == '$' || static_cast<unsigned char>(c) >= 0x80;
}

// Index just past a quoted run that opened at `start` with `open`; a doubled closing character
// stands for itself.
std::size_t skip_quoted(std::string_view s, std::size_t start, char close) {
  std::size_t i = start + 1;
  while (i < s.size()) {
    if (s[i] == close) {
      if (i + 1 < s.size() && s[i + 1] == close) {
        i += 2;
        continue;
      }
      return i + 1;
    }
    ++i;
  }
  // An unterminated run swallows the rest of the text.
  return s.size();
}

}  // namespace

MarkedStatement mark_parameters(std::string_view s) {
  MarkedStatement out;
  out.text.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    std::size_t end = i;
    // Quoted strings and bracketed names are copied whole, so '@P1' inside them stays literal.
    if (c == '\'') {
      end = skip_quoted(s, i, '\'');
    } else if (c == '"') {
      end = skip_quoted(s, i, '"');
    } else if (c == '[') {
      end = skip_quoted(s, i, ']');
    } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
      // Stops before the newline, which the next pass then copies.
      end = s.find('\n', i);
      end = end == std::string_view::npos ? s.size() : end;
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      end = s.find("*/", i + 2);
      end = end == std::string_view::npos ? s.size() : end + 2;
    } else if (c == '@' && i + 2 < s.size() && (s[i + 1] == 'P' || s[i + 1] == 'p') &&
               s[i + 2] >= '0' && s[i + 2] <= '9' && (i == 0 || !is_name_char(s[i - 1]))) {
      std::size_t j = i + 2;
      std::size_t number = 0;
      bool overflow = false;
      while (j < s.size() && s[j] >= '0' && s[j] <= '9') {
        // Too many digits set the overflow flag, and the whole run is then copied as text.
        if (number > (std::numeric_limits<std::size_t>::max() - 9) / 10) overflow = true;
        number = number * 10 + static_cast<std::size_t>(s[j] - '0');
        ++j;
      }
      // @P0, or digits followed by a name character as in @P12x, are copied through to `j`
      // unchanged.
      if (!overflow && number > 0 && (j == s.size() || !is_name_char(s[j]))) {
        out.text += '?';
        // "@P2 + @P1 + @P2" becomes "? + ? + ?" with order {2, 1, 2}.
        out.order.push_back(number);
        i = j;
        continue;
      }
      end = j;
    } else {
      end = i + 1;
    }
    out.text.append(s.substr(i, end - i));
    i = end;
  }
  return out;
}

}  // namespace bryl
