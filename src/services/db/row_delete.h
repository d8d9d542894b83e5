// Deleting the rows selected in the Database Query dialog: operation rows take their batches'
// barcode rows with them, both in one transaction; then the rows of the same batches or codes
// leave every record file of this station.
#pragma once

#include <asio/awaitable.hpp>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.h"
#include "services/db/sql_connection.h"
#include "state/db_state.h"

namespace bryl {

inline constexpr std::size_t kDeleteRowLimit = 100;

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
                                                          RowDeleteHooks hooks = {});

// The texts of `value_column` of the rows whose id is in `ids`; the caller holds the lock.
asio::awaitable<Result<std::vector<std::string>>> select_values_by_ids(
    SqlConnection& connection, std::string table_name, std::string id_column,
    std::string value_column, std::vector<std::string> ids);

// The non-blank texts of the rows' member `column`, in row order, as they stand.
std::vector<std::string> column_texts(const JsonRows& rows, std::string_view column);

using ValueSet = std::set<std::string, std::less<>>;

struct CsvRemoval {
  std::size_t removed = 0;
  std::vector<std::string> failures;  // "path: reason", one per file that could not be changed
};

CsvRemoval remove_rows_from_csv_files(const std::vector<std::filesystem::path>& paths,
                                      std::string_view column, const ValueSet& values);

// Removes the rows whose cell in `column` (spreadsheet text form taken off) is one of `values`;
// the rest keep their fields as read. A file from which nothing is removed is not written.
Result<std::size_t> remove_csv_rows(const std::filesystem::path& path, std::string_view column,
                                    const ValueSet& values);

}  // namespace bryl
