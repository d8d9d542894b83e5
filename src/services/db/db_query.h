// The table browser of the Database Query dialog: the two tables it may read, their columns,
// and the search by one column or by every batch and serial column at once. Names reach a
// statement only bracket-quoted and only when they are real columns; values only as parameters.
#pragma once

#include <asio/awaitable.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "lib/json_record.h"
#include "lib/result.h"
#include "services/db/sql_connection.h"
#include "state/db_state.h"

namespace bryl {

inline constexpr const char* kBatchSerialColumn = "*batch-serial*";
inline constexpr std::size_t kQueryRowLimit = 500;

struct DbQueryTable {
  std::string key;
  std::string label;
  std::string name;
  std::string default_column;
};

template <>
struct RecordTraits<DbQueryTable> {
  using T = DbQueryTable;
  static constexpr const char* name = "DbQueryTable";
  static constexpr auto fields = std::make_tuple(
      required_field("key", &T::key), required_field("label", &T::label),
      required_field("name", &T::name), required_field("default_column", &T::default_column));
};

struct DbQueryResult {
  JsonRows rows;
  bool truncated = false;
  std::string id_column;
};

template <>
struct RecordTraits<DbQueryResult> {
  using T = DbQueryResult;
  static constexpr const char* name = "DbQueryResult";
  static constexpr auto fields =
      std::make_tuple(required_field("rows", &T::rows), required_field("truncated", &T::truncated),
                      required_field("id_column", &T::id_column));
};

std::vector<DbQueryTable> list_query_tables();
// "Unknown table" for any key but the two of the list, compared exactly.
Result<std::string> query_table_name(std::string_view table_key);
std::string query_id_column(std::string_view table_name);

// "[name]"; a name that is empty or holds a bracket is refused, never escaped.
Result<std::string> quote_identifier(std::string_view name);
// The text made literal inside a LIKE pattern.
std::string escape_like(std::string_view text);
// One search condition comparing the column's text with @P1.
Result<std::string> column_filter(std::string_view column, bool contains);

// The table's column names in table order; the caller holds the lock.
asio::awaitable<Result<std::vector<std::string>>> table_columns(SqlConnection& connection,
                                                                std::string table_name);

// "*batch-serial*" followed by the table's columns; takes the lock for its whole run.
asio::awaitable<Result<std::vector<std::string>>> db_query_columns(DbClient& client,
                                                                   std::string table_key);

// At most 500 rows, highest id first; takes the lock for its whole run.
asio::awaitable<Result<DbQueryResult>> search_db_rows(DbClient& client, std::string table_key,
                                                      std::string column, std::string value,
                                                      bool contains);

}  // namespace bryl
