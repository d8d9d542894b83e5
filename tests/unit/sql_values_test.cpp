/*
 * Checks the helpers that build SQL Server text and parameters. They cover numbered @P markers,
 * JSON values turned into text or bound parameters, the Excel-style ="..." cell wrapping, the
 * rewrite of @Pn markers into positional ? with their order, float and date text, and the
 * conversion of a result row to JSON. Each test feeds literal inputs and compares exact outputs,
 * so any change in spelling or escaping shows up here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "services/db/sql_rows.h"
#include "services/db/sql_values.h"

namespace bryl {
namespace {

using nlohmann::ordered_json;

TEST(SqlPlaceholders, MarkersAndLists) {
  // sql_placeholders takes an inclusive first and last number. A first number above the last gives
  // no markers rather than an error.
  EXPECT_TRUE(sql_placeholders(3, 2).empty());
  EXPECT_EQ(sql_placeholders(1, 1), std::vector<std::string>{"@P1"});
  // Numbers go past one digit without padding, so 9 through 11 gives three markers.
  EXPECT_EQ(sql_placeholders(9, 11), (std::vector<std::string>{"@P9", "@P10", "@P11"}));
  EXPECT_EQ(placeholder_list(3), "@P1, @P2, @P3");
  // Zero parameters give empty text, so joining it into a statement adds nothing.
  EXPECT_EQ(placeholder_list(0), "");
}

TEST(SqlJsonText, TextOfEachKind) {
  struct Case {
    ordered_json value;
    std::string text;
  };
  const std::vector<Case> cases = {
      {nullptr, ""},
      {"abc", "abc"},
      {"", ""},
      {5, "5"},
      {-3, "-3"},
      {1.5, "1.5"},
      {true, "true"},
      {ordered_json::array({1, 2}), "[1,2]"},
      {{{"a", 1}}, R"({"a":1})"},
      {"say \"hi\"", "say \"hi\""},
  };
  // JSON null becomes empty text and strings lose their JSON quotes and escapes. Numbers,
  // booleans, arrays and objects keep their compact dump form.
  for (const auto& c : cases) EXPECT_EQ(json_text(c.value), c.text) << c.value.dump();
}

TEST(SqlExcelText, WrapsAndUnwraps) {
  EXPECT_EQ(excel_text(""), "");
  // The value is wrapped in =" and " so a spreadsheet keeps leading zeros. Inner quotes are not
  // doubled, as the a"b case shows.
  EXPECT_EQ(excel_text("007"), "=\"007\"");
  EXPECT_EQ(excel_text("a\"b"), "=\"a\"b\"");

  struct Case {
    std::string cell;
    std::string value;
  };
  const std::vector<Case> cases = {
      {"=\"007\"", "007"}, {"=\"\"", ""},      {"=\"", "=\""}, {"=\"007", "=\"007"},
      {"007\"", "007\""},  {"plain", "plain"}, {"", ""},       {"=\"a\"b\"", "a\"b"},
  };
  // Unwrapping needs the =" prefix, a closing quote and at least three characters. Anything short
  // of that, such as =" alone or the unclosed =\"007, comes back unchanged.
  for (const auto& c : cases) EXPECT_EQ(unwrap_excel_text(c.cell), c.value) << c.cell;
  // A view into the cell, not a copy.
  std::string cell = "=\"42\"";
  // The result is a view starting two characters into the cell, just past the =". The cell must
  // therefore outlive the returned view.
  EXPECT_EQ(unwrap_excel_text(cell).data(), cell.data() + 2);
}

TEST(SqlBindJsonValue, EachKindBecomesItsParameter) {
  SqlParams params;
  for (const ordered_json& v :
       {ordered_json(nullptr), ordered_json(true), ordered_json(-1),
        ordered_json(9223372036854775807ull), ordered_json(18446744073709551615ull),
        ordered_json(1.25), ordered_json("x'y")}) {
    ASSERT_TRUE(bind_json_value(params, v).ok()) << v.dump();
  }
  ASSERT_EQ(params.size(), 7u);
  EXPECT_EQ(params[0], SqlParam(SqlNullText{}));
  EXPECT_EQ(params[1], SqlParam(true));
  EXPECT_EQ(params[2], SqlParam(std::int64_t{-1}));
  // An unsigned value that fits in int64 binds as an integer. 2^64-1 does not fit, so on the next
  // line it binds as a double.
  EXPECT_EQ(params[3], SqlParam(std::numeric_limits<std::int64_t>::max()));
  EXPECT_EQ(params[4], SqlParam(18446744073709551615.0));
  EXPECT_EQ(params[5], SqlParam(1.25));
  EXPECT_EQ(params[6], SqlParam(std::string("x'y")));

  for (const ordered_json& v : {ordered_json::array({1}), ordered_json::object()}) {
    auto status = bind_json_value(params, v);
    ASSERT_FALSE(status.ok());
    // Arrays and objects are refused with this message. The size check after the loop shows that a
    // refused value appends no parameter.
    EXPECT_EQ(status.error().display(), "Unsupported data type in JSON");
  }
  EXPECT_EQ(params.size(), 7u);
}

TEST(SqlMarkParameters, OnlyMarkersOutsideLiteralsNamesAndComments) {
  struct Case {
    std::string in;
    std::string out;
    std::vector<std::size_t> order;
  };
  // Markers inside quoted literals (including doubled quotes and N'' literals), in bracketed or
  // double-quoted names (including the ]] escape) and in line or block comments are left alone. A
  // marker must be @P with a nonzero number, standing on its own. order gives the marker number of
  // each ? in turn, so a repeated @P1 binds the first parameter twice.
  const std::vector<Case> cases = {
      {"SELECT @P1, @P2", "SELECT ?, ?", {1, 2}},
      {"SELECT @P2 AS b, @P1 AS a", "SELECT ? AS b, ? AS a", {2, 1}},
      {"WHERE a IN (@P1,@P10,@P1)", "WHERE a IN (?,?,?)", {1, 10, 1}},
      {"SELECT '@P1', N'it''s @P2', @P3", "SELECT '@P1', N'it''s @P2', ?", {3}},
      {"SELECT [@P1], \"@P2\", [a]]@P3]", "SELECT [@P1], \"@P2\", [a]]@P3]", {}},
      {"SELECT 1 -- @P1\n, @P2 /* @P3 */", "SELECT 1 -- @P1\n, ? /* @P3 */", {2}},
      {"SELECT @P1x, @@P1, x@P1, @P0, @Pa", "SELECT @P1x, @@P1, x@P1, @P0, @Pa", {}},
      {"SELECT 'unterminated @P1", "SELECT 'unterminated @P1", {}},
      {"SELECT ?x", "SELECT ?x", {}},
  };
  // An unterminated literal runs to the end of the text and hides the marker inside it. A bare ?
  // already in the text passes through and adds nothing to order.
  for (const auto& c : cases) {
    auto marked = mark_parameters(c.in);
    EXPECT_EQ(marked.text, c.out) << c.in;
    EXPECT_EQ(marked.order, c.order) << c.in;
  }
}

TEST(SqlValueText, FloatsAndDates) {
  struct Case {
    double value;
    std::string text;
  };
  const std::vector<Case> cases = {
      {2.0, "2"},
      {0.1, "0.1"},
      {-5.25, "-5.25"},
      {1e20, "100000000000000000000"},
      {1.5e-7, "0.00000015"},
      {123456.789, "123456.789"},
      {0.0, "0"},
  };
  // Floats print in plain decimal with no exponent and no trailing zeros. For example, 1e20 prints
  // all 21 digits and 1.5e-7 prints as 0.00000015.
  for (const auto& c : cases) EXPECT_EQ(sql_float_text(c.value), c.text) << c.value;
  // The text of 0.1 + 0.2 must read back to the same double, so enough digits are kept for a round
  // trip.
  EXPECT_EQ(std::stod(sql_float_text(0.1 + 0.2)), 0.1 + 0.2);

  // Exactly 1900-01-01 00:00:00 prints as empty text, while the next day prints normally. The
  // date-only form has no such exception.
  EXPECT_EQ(sql_datetime_text({1900, 1, 1, 0, 0, 0}), "");
  EXPECT_EQ(sql_datetime_text({1900, 1, 2, 0, 0, 0}), "1900-01-02 00:00:00");
  EXPECT_EQ(sql_datetime_text({2026, 12, 5, 7, 8, 9}), "2026-12-05 07:08:09");
  EXPECT_EQ(sql_date_text({1900, 1, 1}), "1900-01-01");
}

TEST(SqlRowToJson, RepeatedNameKeepsFirstPlaceAndLastValue) {
  std::vector<SqlColumn> columns = {{"x", SqlColumnKind::Integer},
                                    {"y", SqlColumnKind::Text},
                                    {"x", SqlColumnKind::Integer},
                                    {"z", SqlColumnKind::Null}};
  std::vector<SqlCell> cells = {std::int64_t{1}, std::string("b"), std::int64_t{3},
                                std::string("dropped")};
  // The repeated column x keeps its first position but takes the value 3 from its later column.
  // Integers come out as JSON strings, and a Null-kind column yields null whatever its cell holds.
  EXPECT_EQ(row_to_json(columns, cells).dump(), R"({"x":"3","y":"b","z":null})");
}

}  // namespace
}  // namespace bryl
