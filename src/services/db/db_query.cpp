/*
 * Builds and runs the Database Query searches. A table key maps to one of two fixed table names,
 * and the table's real columns are read from the schema. The search condition is built only from
 * names found among those columns, bracket-quoted, while the search text travels as the single
 * parameter @P1. Both entry points hold the client's lock for their whole run, so the column
 * lookup and the search use the connection without interleaving.
 */
#include "services/db/db_query.h"

#include <algorithm>

#include "lib/text.h"
#include "services/db/sql_query.h"

namespace bryl {

namespace {

constexpr const char* kOperationTable = "tb_operation_data";
constexpr const char* kBarcodeTable = "tb_barcode";

// The table name is bound to @P1, and the columns come back in their defined order.
constexpr const char* kColumnsStatement =
    "SELECT COLUMN_NAME FROM [BRYL].INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA = N'dbo' AND "
    "TABLE_NAME = @P1 ORDER BY ORDINAL_POSITION";

// Columns searched together under the batch-serial pseudo-column. Any other table name gets an
// empty list, which search_condition turns into an error.
const std::vector<std::string>& batch_serial_candidates(std::string_view table_name) {
  static const std::vector<std::string> operation = {
      "Batch Number",       "Start Serial no.",         "End Serial no.",        "Last Serial no.",
      "2D Barcode Reading", "Input 2D Barcode (Start)", "Input 2D Barcode (End)"};
  static const std::vector<std::string> barcode = {"Batch no.", "2D Barcode"};
  static const std::vector<std::string> none;
  if (table_name == kOperationTable) return operation;
  if (table_name == kBarcodeTable) return barcode;
  return none;
}

// Exact, case-sensitive match against the names the schema returned.
bool has_column(const std::vector<std::string>& columns, std::string_view name) {
  return std::find(columns.begin(), columns.end(), name) != columns.end();
}

Result<std::string> search_condition(std::string_view table_name,
                                     const std::vector<std::string>& columns,
                                     const std::string& column, bool contains) {
  if (column == kBatchSerialColumn) {
    std::string condition;
    // Every candidate present adds a filter on the same @P1, so one value is searched in all of
    // them. With only "Batch no." and "2D Barcode" present, the result is two CAST filters joined
    // by OR.
    for (const auto& candidate : batch_serial_candidates(table_name)) {
      if (!has_column(columns, candidate)) continue;
      BRYL_TRY(filter, column_filter(candidate, contains));
      if (!condition.empty()) condition += " OR ";
      condition += filter;
    }
    if (condition.empty()) {
      return AppError::message("This table has no batch / serial columns to search");
    }
    return condition;
  }
  // A named column must be one the schema listed, so no other text ever becomes an identifier.
  if (!has_column(columns, column)) return AppError::message("Invalid column");
  return column_filter(column, contains);
}

}  // namespace

std::vector<DbQueryTable> list_query_tables() {
  return {
      {"operation", "Operation data", kOperationTable, kBatchSerialColumn},
      {"barcode", "Barcode", kBarcodeTable, kBatchSerialColumn},
  };
}

Result<std::string> query_table_name(std::string_view table_key) {
  if (table_key == "operation") return std::string(kOperationTable);
  if (table_key == "barcode") return std::string(kBarcodeTable);
  return AppError::message("Unknown table");
}

std::string query_id_column(std::string_view table_name) {
  // Only the barcode table's key column is spelled "Id"; every other name, known or not, gets
  // "ID".
  return table_name == kBarcodeTable ? "Id" : "ID";
}

Result<std::string> quote_identifier(std::string_view name) {
  // "Batch no." becomes "[Batch no.]", while "a]b" is refused with an error.
  if (name.empty() || name.find_first_of("[]") != std::string_view::npos) {
    return AppError::message("Invalid identifier");
  }
  return "[" + std::string(name) + "]";
}

std::string escape_like(std::string_view text) {
  // Brackets first, so that the brackets written for "%" and "_" stay literal.
  std::string out;
  out.reserve(text.size());
  // Example: "5%_[" becomes "5[%][_][[]".
  for (char c : text) {
    if (c == '[') {
      out += "[[]";
    } else if (c == '%') {
      out += "[%]";
    } else if (c == '_') {
      out += "[_]";
    } else {
      out += c;
    }
  }
  return out;
}

Result<std::string> column_filter(std::string_view column, bool contains) {
  BRYL_TRY(quoted, quote_identifier(column));
  // Casting to NVARCHAR(4000) compares a column of any type as text against the one string
  // parameter.
  return "CAST(" + quoted + " AS NVARCHAR(4000)) " + (contains ? "LIKE" : "=") + " @P1";
}

asio::awaitable<Result<std::vector<std::string>>> table_columns(SqlConnection& connection,
                                                                std::string table_name) {
  SqlParams params{table_name};
  auto rows = co_await query_json_rows(connection, kColumnsStatement, std::move(params));
  if (!rows.ok()) co_return std::move(rows).error();
  std::vector<std::string> names;
  for (const auto& row : rows.value()) {
    auto it = row.find("COLUMN_NAME");
    // Rows may carry the key in either spelling. Entries that lack it, or whose value is not a
    // string, are skipped.
    if (it == row.end()) it = row.find("column_name");
    if (it != row.end() && it->is_string()) names.push_back(it->get<std::string>());
  }
  // An empty answer also covers a table that does not exist, since the schema then returns no
  // rows.
  if (names.empty()) co_return AppError::message("No columns found for table " + table_name);
  co_return names;
}

asio::awaitable<Result<std::vector<std::string>>> db_query_columns(DbClient& client,
                                                                   std::string table_key) {
  // The guard lives until the coroutine ends, so no other caller uses the connection mid-run.
  auto guard = co_await client.mutex.lock();
  auto connection = held_connection(client);
  if (!connection.ok()) co_return std::move(connection).error();
  auto table_name = query_table_name(table_key);
  if (!table_name.ok()) co_return std::move(table_name).error();
  auto columns = co_await table_columns(*connection.value(), table_name.value());
  if (!columns.ok()) co_return std::move(columns).error();
  // The pseudo-column comes first, ahead of the real columns in table order.
  std::vector<std::string> answer{kBatchSerialColumn};
  for (auto& name : columns.value()) answer.push_back(std::move(name));
  co_return answer;
}

asio::awaitable<Result<DbQueryResult>> search_db_rows(DbClient& client, std::string table_key,
                                                      std::string column, std::string value,
                                                      bool contains) {
  auto guard = co_await client.mutex.lock();
  auto connection = held_connection(client);
  if (!connection.ok()) co_return std::move(connection).error();
  auto table_name = query_table_name(table_key);
  if (!table_name.ok()) co_return std::move(table_name).error();
  // A blank or whitespace-only value is refused before any query runs.
  const std::string trimmed = trim_unicode(value);
  if (trimmed.empty()) co_return AppError::message("Enter a search value");
  auto columns = co_await table_columns(*connection.value(), table_name.value());
  if (!columns.ok()) co_return std::move(columns).error();
  auto quoted_table = quote_identifier(table_name.value());
  if (!quoted_table.ok()) co_return std::move(quoted_table).error();
  const std::string id_column = query_id_column(table_name.value());
  auto quoted_id = quote_identifier(id_column);
  if (!quoted_id.ok()) co_return std::move(quoted_id).error();
  // A contains search escapes the text and wraps it in %, so "AB_1" gives "%AB[_]1%". An exact
  // search compares with = and keeps the trimmed text as it is.
  std::string pattern = contains ? "%" + escape_like(trimmed) + "%" : trimmed;
  auto condition = search_condition(table_name.value(), columns.value(), column, contains);
  if (!condition.ok()) co_return std::move(condition).error();

  // Example: "SELECT TOP 500 * FROM [BRYL].[dbo].[tb_barcode] WITH(NOLOCK) WHERE ... ORDER BY [Id]
  // DESC".
  std::string statement = "SELECT TOP " + std::to_string(kQueryRowLimit) + " * FROM [BRYL].[dbo]." +
                          quoted_table.value() + " WITH(NOLOCK) WHERE " + condition.value() +
                          " ORDER BY " + quoted_id.value() + " DESC";
  SqlParams params{std::move(pattern)};
  auto rows =
      co_await query_json_rows(*connection.value(), std::move(statement), std::move(params));
  if (!rows.ok()) co_return std::move(rows).error();
  DbQueryResult result;
  // TOP caps the rows at the limit, so reaching it counts as truncated, even when exactly 500 rows
  // matched.
  result.truncated = rows.value().size() >= kQueryRowLimit;
  result.rows = std::move(rows).value();
  result.id_column = id_column;
  co_return result;
}

}  // namespace bryl
