// Rows of a result set as the station reads them: every value a text or null, keyed by the
// column name the server reports.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

namespace bryl {

// How a column's values become JSON; every type the station does not read is `Null`.
enum class SqlColumnKind { Text, Integer, Float, DateTime, Date, Bit, Null };

struct SqlColumn {
  std::string name;
  SqlColumnKind kind = SqlColumnKind::Null;
};

struct SqlDateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
struct SqlDate {
  int year = 0, month = 0, day = 0;
};

using SqlCell =
    std::variant<std::monostate, std::string, std::int64_t, double, SqlDateTime, SqlDate, bool>;

using JsonRows = std::vector<nlohmann::ordered_json>;

// One row object; a repeated column name keeps the first place and the last value.
nlohmann::ordered_json row_to_json(const std::vector<SqlColumn>& columns,
                                   std::vector<SqlCell>& cells);

// The shortest text that reads back as `value`, never in exponent form.
std::string sql_float_text(double value);
// "%Y-%m-%d %H:%M:%S", or the empty text for 1900-01-01 00:00:00.
std::string sql_datetime_text(const SqlDateTime& value);
std::string sql_date_text(const SqlDate& value);

}  // namespace bryl
