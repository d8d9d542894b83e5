// Deleting the rows selected in the Database Query dialog: operation rows take their batches'
// barcode rows with them, both in one transaction; then the rows of the same batches or codes
// leave every record file of this station, through the record files' side the caller gives.
#pragma once

#include <asio/awaitable.hpp>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.h"
#include "services/db/sql_connection.h"
#include "services/files/csv_row_removal.h"
#include "state/db_state.h"

namespace bryl {

inline constexpr std::size_t kDeleteRowLimit = 100;

// The record files' side of a deletion: told whether operation rows went and their batches (or
// the barcode rows' codes), it takes their rows out of the record files. Given by the caller,
// since the record files sit beside the database link, not below it.
using RecordRowRemoval = std::function<CsvRemoval(bool operation_rows, const ValueSet& values)>;

struct RowDeleteHooks {
  // Runs after the related DELETE and before the main one; an error it returns fails the
  // deletion at that point (tests use it to show that nothing stays deleted).
  std::function<Status()> before_main_delete;
};

// The whole deletion with its answer text; takes the lock for its whole run, record files
// included.
asio::awaitable<Result<std::string>> delete_selected_rows(DbClient& client, std::string table_key,
                                                          std::vector<std::string> ids,
                                                          std::string password,
                                                          RecordRowRemoval record_rows,
                                                          RowDeleteHooks hooks = {});

// The texts of `value_column` of the rows whose id is in `ids`; the caller holds the lock.
asio::awaitable<Result<std::vector<std::string>>> select_values_by_ids(
    SqlConnection& connection, std::string table_name, std::string id_column,
    std::string value_column, std::vector<std::string> ids);

// The non-blank texts of the rows' member `column`, in row order, as they stand.
std::vector<std::string> column_texts(const JsonRows& rows, std::string_view column);

}  // namespace bryl
