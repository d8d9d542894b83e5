/*
 * Deletes rows picked by id from one database table while holding the client's lock for the whole
 * run. It checks the deletion password off the event loop, cleans the ids and reads the batch
 * numbers or 2D barcodes of those rows. It then deletes them in one transaction, taking the
 * matching barcode rows first for the operation table. Only after the commit does it hand the same
 * values to the caller's record-file removal, and a record-file failure becomes a warning in the
 * answer rather than an error.
 */
#include "services/db/row_delete.h"

#include <algorithm>

#include "lib/text.h"
#include "runtime/blocking.h"
#include "services/db/db_query.h"
#include "services/db/row_delete_password.h"
#include "services/db/sql_query.h"
#include "services/settings/program_log.h"

namespace bryl {

namespace {

constexpr const char* kOperationTable = "tb_operation_data";

// Trimmed, blanks dropped, first occurrence kept; an id that is not all digits refuses them all.
Result<std::vector<std::string>> clean_ids(const std::vector<std::string>& ids) {
  // Example: {" 12 ", "", "12", "7"} gives {"12", "7"}, in order of first appearance, while {"12",
  // "1a"} fails as a whole. Only ASCII digits pass, so a signed id such as "-1" is refused.
  std::vector<std::string> clean;
  for (const auto& id : ids) {
    std::string trimmed = trim_unicode(id);
    if (trimmed.empty()) continue;
    if (!std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return AppError::message("Invalid row id");
    }
    if (std::find(clean.begin(), clean.end(), trimmed) == clean.end()) {
      clean.push_back(std::move(trimmed));
    }
  }
  return clean;
}

std::vector<std::string> distinct(std::vector<std::string> texts) {
  // Keeps the first of each equal text in its original order; the set only records what was
  // already seen.
  std::vector<std::string> out;
  ValueSet seen;
  for (auto& text : texts) {
    if (seen.insert(text).second) out.push_back(std::move(text));
  }
  return out;
}

std::string joined(const std::vector<std::string>& texts, std::string_view separator) {
  // Example: {"a", "b"} with " | " gives "a | b"; an empty list gives an empty string.
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i) out += separator;
    out += texts[i];
  }
  return out;
}

SqlParams text_params(const std::vector<std::string>& texts) {
  // One string parameter per text in the same order, so they line up with a placeholder_list of
  // the same size.
  SqlParams params;
  params.reserve(texts.size());
  for (const auto& text : texts) params.emplace_back(text);
  return params;
}

struct DeleteCounts {
  std::int64_t deleted = 0;
  std::int64_t related = 0;
};

asio::awaitable<void> rollback(SqlConnection& connection) {
  // A transaction the server already ended answers an error here; nothing is left to undo.
  (void)co_await run_sql_statement(connection, "ROLLBACK TRANSACTION");
}

// Both DELETEs or neither: a failure between or in them rolls the related rows back too.
asio::awaitable<Result<DeleteCounts>> delete_in_transaction(
    SqlConnection& connection, std::string table_name, std::string quoted_table,
    std::string quoted_id, std::vector<std::string> ids, std::vector<std::string> batches,
    const RowDeleteHooks& hooks) {
  // The related barcode DELETE runs before the main one. Each failure after BEGIN rolls back
  // before returning, so neither delete outlives a failed step, and a failed COMMIT is rolled back
  // too. Example: for tb_operation_data with batches {"B1"}, the barcode rows of B1 go first and
  // their count becomes related.
  auto begun = co_await run_sql_statement(connection, "BEGIN TRANSACTION");
  if (!begun.ok()) co_return std::move(begun).error();
  DeleteCounts counts;
  // Only the operation table has related rows, and an empty batch list would give an empty IN
  // list, so that DELETE is skipped and related stays 0.
  if (table_name == kOperationTable && !batches.empty()) {
    std::string related = "DELETE FROM [BRYL].[dbo].[tb_barcode] WHERE [Batch no.] IN (" +
                          placeholder_list(batches.size()) + ")";
    auto count = co_await query_row_count(connection, std::move(related), text_params(batches));
    if (!count.ok()) {
      co_await rollback(connection);
      co_return std::move(count).error();
    }
    counts.related = count.value();
  }
  if (hooks.before_main_delete) {
    auto injected = hooks.before_main_delete();
    if (!injected.ok()) {
      co_await rollback(connection);
      co_return std::move(injected).error();
    }
  }
  std::string main = "DELETE FROM [BRYL].[dbo]." + quoted_table + " WHERE " + quoted_id + " IN (" +
                     placeholder_list(ids.size()) + ")";
  auto count = co_await query_row_count(connection, std::move(main), text_params(ids));
  if (!count.ok()) {
    co_await rollback(connection);
    co_return std::move(count).error();
  }
  counts.deleted = count.value();
  auto committed = co_await run_sql_statement(connection, "COMMIT TRANSACTION");
  if (!committed.ok()) {
    co_await rollback(connection);
    co_return std::move(committed).error();
  }
  co_return counts;
}

// Example: deleted 3, related 5, CSV removed 2 with failures {"x", "y"} gives "Deleted 3 row(s).
// Also deleted 5 related barcode row(s). Removed 2 CSV row(s). CSV warning: x | y". Zero counts
// and no failures leave those parts out.
std::string answer_text(const DeleteCounts& counts, const CsvRemoval& csv) {
  std::string answer = "Deleted " + std::to_string(counts.deleted) + " row(s).";
  if (counts.related != 0) {
    answer += " Also deleted " + std::to_string(counts.related) + " related barcode row(s).";
  }
  if (csv.removed != 0) answer += " Removed " + std::to_string(csv.removed) + " CSV row(s).";
  if (!csv.failures.empty()) answer += " CSV warning: " + joined(csv.failures, " | ");
  return answer;
}

}  // namespace

std::vector<std::string> column_texts(const JsonRows& rows, std::string_view column) {
  std::vector<std::string> out;
  // An absent member counts as an empty text and is skipped like any blank one.
  const std::string key(column);
  for (const auto& row : rows) {
    auto it = row.find(key);
    std::string text = it == row.end() ? std::string() : json_text(*it);
    if (is_blank(text)) continue;
    out.push_back(std::move(text));
  }
  return out;
}

asio::awaitable<Result<std::vector<std::string>>> select_values_by_ids(
    SqlConnection& connection, std::string table_name, std::string id_column,
    std::string value_column, std::vector<std::string> ids) {
  // No ids means no query, so an empty IN list is never sent.
  if (ids.empty()) co_return std::vector<std::string>{};
  auto quoted_value = quote_identifier(value_column);
  if (!quoted_value.ok()) co_return std::move(quoted_value).error();
  auto quoted_table = quote_identifier(table_name);
  if (!quoted_table.ok()) co_return std::move(quoted_table).error();
  auto quoted_id = quote_identifier(id_column);
  if (!quoted_id.ok()) co_return std::move(quoted_id).error();
  // Only the identifiers are spliced into the text, each after passing quote_identifier; the ids
  // go as parameters. WITH(NOLOCK) reads without waiting on other transactions' locks.
  std::string statement = "SELECT " + quoted_value.value() + " FROM [BRYL].[dbo]." +
                          quoted_table.value() + " WITH(NOLOCK) WHERE " + quoted_id.value() +
                          " IN (" + placeholder_list(ids.size()) + ")";
  auto rows = co_await query_json_rows(connection, std::move(statement), text_params(ids));
  if (!rows.ok()) co_return std::move(rows).error();
  co_return column_texts(rows.value(), value_column);
}

asio::awaitable<Result<std::string>> delete_selected_rows(DbClient& client, std::string table_key,
                                                          std::vector<std::string> ids,
                                                          std::string password,
                                                          RecordRowRemoval record_rows,
                                                          RowDeleteHooks hooks) {
  // The lock is held through the password check, the transaction and the record-file rewrite, so
  // no other statement of this client runs in between.
  auto guard = co_await client.mutex.lock();
  auto held = held_connection(client);
  if (!held.ok()) co_return std::move(held).error();
  SqlConnection& connection = *held.value();

  auto check = [password = std::move(password)] { return row_delete_password_matches(password); };
  // The password hash is slow by design, so it runs on the connection's pool instead of the
  // coroutine's thread.
  auto matches = co_await run_blocking(connection.pool(), std::move(check));
  if (!matches.ok()) co_return std::move(matches).error();
  if (!matches.value()) co_return AppError::message("Invalid password");
  // The password is checked before the selection, so a wrong password is reported even when
  // nothing is selected.
  if (ids.empty()) co_return AppError::message("Select at least one row");

  auto table_name = query_table_name(table_key);
  if (!table_name.ok()) co_return std::move(table_name).error();
  auto clean = clean_ids(ids);
  if (!clean.ok()) co_return std::move(clean).error();
  if (clean.value().empty()) co_return AppError::message("Select at least one row");
  // The limit applies to distinct ids: 101 ids holding one duplicate pass as 100.
  if (clean.value().size() > kDeleteRowLimit) {
    co_return AppError::message("Delete is limited to " + std::to_string(kDeleteRowLimit) +
                                " rows at a time");
  }

  const bool operation = table_name.value() == kOperationTable;
  const std::string id_column = query_id_column(table_name.value());
  // Operation rows are traced by their batch number and other tables by their 2D barcode. These
  // values drive both the related barcode delete and the record-file removal.
  auto values =
      co_await select_values_by_ids(connection, table_name.value(), id_column,
                                    operation ? "Batch Number" : "2D Barcode", clean.value());
  if (!values.ok()) co_return std::move(values).error();
  // Duplicates are dropped, since many rows can share one batch or code.
  std::vector<std::string> value_set = distinct(std::move(values).value());

  auto quoted_table = quote_identifier(table_name.value());
  if (!quoted_table.ok()) co_return std::move(quoted_table).error();
  auto quoted_id = quote_identifier(id_column);
  if (!quoted_id.ok()) co_return std::move(quoted_id).error();
  auto counts = co_await delete_in_transaction(connection, table_name.value(), quoted_table.value(),
                                               quoted_id.value(), clean.value(), value_set, hooks);
  if (!counts.ok()) co_return std::move(counts).error();

  auto rewrite = [record_rows = std::move(record_rows), operation,
                  set = ValueSet(value_set.begin(), value_set.end())] {
    return record_rows(operation, set);
  };
  // Runs only after the commit; whatever it reports is folded into the answer, never turned into
  // an error.
  CsvRemoval csv = co_await run_blocking(connection.pool(), std::move(rewrite));

  write_log("Deleted " + std::to_string(counts.value().deleted) + " row(s) from " +
            table_name.value() + " related=" + std::to_string(counts.value().related) +
            " csv=" + std::to_string(csv.removed) + " ids=" + joined(clean.value(), ","));
  co_return answer_text(counts.value(), csv);
}

}  // namespace bryl
