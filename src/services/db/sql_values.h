// Statement parameters and the helpers that build statements and spreadsheet text cells: the
// "@P1".."@Pn" markers, page values turned into parameters, and the text of a JSON value.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lib/result.h"

namespace bryl {

struct SqlNullText {
  bool operator==(const SqlNullText&) const = default;
};

// One statement parameter: NVARCHAR (or a NULL text), BIT, BIGINT, FLOAT or INT.
using SqlParam = std::variant<SqlNullText, std::string, bool, std::int64_t, double, std::int32_t>;
using SqlParams = std::vector<SqlParam>;

// Appends `value` as the next parameter; an array or object appends nothing.
Status bind_json_value(SqlParams& params, const nlohmann::ordered_json& value);

std::vector<std::string> sql_placeholders(std::size_t first, std::size_t last);
std::string placeholder_list(std::size_t count);

std::string json_text(const nlohmann::ordered_json& value);

std::string excel_text(std::string_view text);
std::string_view unwrap_excel_text(std::string_view cell);

// The statement with each "@Pk" outside literals, quoted names and comments replaced by "?",
// and the parameter numbers (1-based) in the order the markers stand.
struct MarkedStatement {
  std::string text;
  std::vector<std::size_t> order;
};
MarkedStatement mark_parameters(std::string_view statement);

}  // namespace bryl
