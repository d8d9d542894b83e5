/*
 * Stores a 2D scan's rows in tb_barcode. Rows with too few items are dropped, and the rest are
 * packed into parameterised multi-row INSERTs of at most rows_per_statement rows each.
 * insert_barcode_readings holds the client mutex for the whole call. A single statement is sent
 * alone, while several are wrapped in BEGIN/COMMIT and rolled back on the first failure.
 */
#include "services/steps/barcode_reading_db.h"

#include "services/db/sql_query.h"

namespace bryl {

namespace {

SqlStatement empty_insert() {
  return {kBarcodeInsertHead, {}};
}

void add_row(SqlStatement& statement, const std::vector<std::string>& row) {
  // Each row binds exactly five values, so the second row of a statement starts at parameter 6 and
  // the third at 11. A fresh statement has no params, so its first row starts again at @P1 and
  // gets no leading comma.
  const std::size_t first = statement.params.size() + 1;
  if (first > 1) statement.text += ", ";
  statement.text += "(";
  // Row items are taken by position; callers pass only rows already checked to hold at least
  // kScanRowItems items.
  const auto markers = sql_placeholders(first, first + kScanRowItems - 1);
  for (std::size_t k = 0; k < markers.size(); ++k) {
    if (k > 0) statement.text += ", ";
    statement.text += markers[k];
  }
  statement.text += ")";
  statement.params.emplace_back(row[0]);
  statement.params.emplace_back(row[1]);
  statement.params.emplace_back(matrix_id_value(row[2]));
  statement.params.emplace_back(scan_time_text(row[3]));
  statement.params.emplace_back(row[4]);
}

asio::awaitable<void> rollback(SqlConnection& connection) {
  // A transaction the server already ended answers an error here; nothing is left to undo.
  (void)co_await run_sql_statement(connection, "ROLLBACK TRANSACTION");
}

asio::awaitable<Status> run_all(SqlConnection& connection, std::vector<SqlStatement> statements) {
  for (auto& statement : statements) {
    auto done = co_await query_row_count(connection, std::move(statement.text),
                                         std::move(statement.params));
    // Stops at the first failed statement and leaves the rollback to the caller.
    if (!done.ok()) co_return std::move(done).error();
  }
  co_return ok_status();
}

asio::awaitable<Status> run_in_transaction(SqlConnection& connection,
                                           std::vector<SqlStatement> statements) {
  auto begun = co_await run_sql_statement(connection, "BEGIN TRANSACTION");
  if (!begun.ok()) co_return std::move(begun).error();
  auto done = co_await run_all(connection, std::move(statements));
  // The statement's error is returned, not the rollback's outcome.
  if (!done.ok()) {
    co_await rollback(connection);
    co_return done;
  }
  auto committed = co_await run_sql_statement(connection, "COMMIT TRANSACTION");
  if (!committed.ok()) {
    co_await rollback(connection);
    co_return committed;
  }
  co_return ok_status();
}

}  // namespace

std::vector<SqlStatement> barcode_insert_statements(const ScanRows& rows,
                                                    std::size_t rows_per_statement) {
  std::vector<SqlStatement> out;
  std::size_t in_current = 0;
  for (const auto& row : rows) {
    // Short rows are skipped silently and do not count toward the chunk size.
    if (row.size() < kScanRowItems) continue;
    // With 900 valid rows and 400 per statement, this yields statements of 400, 400 and 100 rows.
    if (out.empty() || in_current == rows_per_statement) {
      out.push_back(empty_insert());
      in_current = 0;
    }
    add_row(out.back(), row);
    ++in_current;
  }
  if (out.empty()) out.push_back(empty_insert());
  return out;
}

asio::awaitable<Result<std::string>> insert_barcode_readings(DbClient& client, ScanRows rows,
                                                             std::size_t rows_per_statement) {
  auto guard = co_await client.mutex.lock();
  auto connection = held_connection(client);
  if (!connection.ok()) co_return connection.error();
  // Checked after the connection, so a missing connection is reported even for an empty list.
  if (rows.empty()) co_return std::string("no data");
  auto statements = barcode_insert_statements(rows, rows_per_statement);
  Status stored = ok_status();
  // One statement is already atomic on its own, so no transaction is needed.
  if (statements.size() == 1) {
    stored = co_await run_all(*connection.value(), std::move(statements));
  } else {
    stored = co_await run_in_transaction(*connection.value(), std::move(statements));
  }
  if (!stored.ok()) co_return std::move(stored).error();
  co_return std::string("success");
}

}  // namespace bryl
