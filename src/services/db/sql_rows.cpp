/*
 * Turns decoded cells into JSON row objects. Every non-null value becomes a JSON string, including
 * integers, floats, dates and bits, and empty cells become null.
 */
#include "services/db/sql_rows.h"

#include <array>
#include <charconv>
#include <cstdio>

namespace bryl {

std::string sql_float_text(double value) {
  // A fixed-notation double needs at most about 330 characters (DBL_MAX has 309 integer digits;
  // the smallest denormal has about 324 fraction digits), so 400 fits.
  std::array<char, 400> buffer{};
  // With no precision given, to_chars writes the shortest round-trip digits: 0.1 gives "0.1", and
  // 1e20 gives "100000000000000000000".
  auto [end, ec] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
  if (ec != std::errc()) return {};
  return std::string(buffer.data(), end);
}

std::string sql_datetime_text(const SqlDateTime& v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", v.year, v.month, v.day,
                v.hour, v.minute, v.second);
  std::string text(buffer);
  // The server's zero date stands for "no value" in the station's tables.
  if (text == "1900-01-01 00:00:00") return {};
  return text;
}

std::string sql_date_text(const SqlDate& v) {
  char buffer[32];
  // Unlike datetimes, no date maps to empty here.
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", v.year, v.month, v.day);
  return buffer;
}

namespace {

nlohmann::ordered_json cell_json(SqlCell& cell) {
  struct Visit {
    nlohmann::ordered_json operator()(std::monostate) const { return nullptr; }
    // The string is moved out of the cell, which is why `cells` is taken non-const and is left
    // moved-from.
    nlohmann::ordered_json operator()(std::string& s) const { return std::move(s); }
    // 42 becomes "42", not a JSON number.
    nlohmann::ordered_json operator()(std::int64_t n) const { return std::to_string(n); }
    nlohmann::ordered_json operator()(double d) const { return sql_float_text(d); }
    nlohmann::ordered_json operator()(const SqlDateTime& t) const { return sql_datetime_text(t); }
    nlohmann::ordered_json operator()(const SqlDate& d) const { return sql_date_text(d); }
    nlohmann::ordered_json operator()(bool b) const { return b ? "true" : "false"; }
  };
  return std::visit(Visit{}, cell);
}

}  // namespace

nlohmann::ordered_json row_to_json(const std::vector<SqlColumn>& columns,
                                   std::vector<SqlCell>& cells) {
  nlohmann::ordered_json row = nlohmann::ordered_json::object();
  // Pairs by position up to the shorter vector; extra columns or cells are skipped.
  for (std::size_t i = 0; i < columns.size() && i < cells.size(); ++i) {
    // A `Null` column yields null even when its cell holds a value.
    row[columns[i].name] = columns[i].kind == SqlColumnKind::Null ? nlohmann::ordered_json(nullptr)
                                                                  : cell_json(cells[i]);
  }
  return row;
}

}  // namespace bryl
