/*
 * Builds and runs the 0390 INSERT and UPDATE on tb_operation_data. Every payload key must map to a
 * known table column, or to "Operate by", before any value is bound. run_statement_locked takes
 * the mutex and checks the connection before calling the builder, so payload errors surface only
 * once connected. Statements run through query_row_count, and the row count is discarded.
 */
#include "services/steps/operation_0390_db.h"

#include <algorithm>
#include <functional>

#include "services/db/sql_query.h"
#include "services/records/operation_record_columns.h"

namespace bryl {

namespace {

using nlohmann::ordered_json;

bool is_table_column(std::string_view name) {
  // The record's last two columns live in the files only.
  const auto& all = operation_record_columns();
  // Searches only up to end() - 2, so the final two listed columns never count as table columns.
  return std::find(all.begin(), all.end() - 2, name) != all.end() - 2;
}

// The update leaves these to the database: the key, the fixed label count, page-only fields.
bool passed_over_by_update(const std::string& key) {
  // Keys starting with an underscore, such as the "_source_file" that batch_record_from_files
  // adds, are skipped here. The insert has no such skip and refuses them.
  return key == "ID" || key == "2D Barcode Quantity" || key.starts_with('_');
}

Status require_object(const ordered_json& payload) {
  if (!payload.is_object()) return AppError::message("Payload must be a JSON object");
  return ok_status();
}

Result<SqlParams> bind_values(const std::vector<const ordered_json*>& values) {
  SqlParams params;
  // Binding happens only after every key has been mapped, so a bad key is reported before a bad
  // value.
  for (const auto* value : values) BRYL_TRY_STATUS(bind_json_value(params, *value));
  return params;
}

}  // namespace

Result<std::string> payload_column(const std::string& key) {
  if (key == kOperateByKey) return std::string("[Prepare 2D By]");
  if (is_table_column(key)) return "[" + key + "]";
  return AppError::message("Payload key '" + key + "' is not a column of tb_operation_data");
}

Result<SqlStatement> operation_insert_statement(const ordered_json& payload) {
  BRYL_TRY_STATUS(require_object(payload));
  std::string columns;
  std::vector<const ordered_json*> values;
  // Columns follow the payload's key order, which ordered_json keeps, so the placeholders line up
  // with the values.
  for (const auto& [key, value] : payload.items()) {
    BRYL_TRY(column, payload_column(key));
    if (!columns.empty()) columns += ", ";
    columns += column;
    values.push_back(&value);
  }
  BRYL_TRY(params, bind_values(values));
  return SqlStatement{"INSERT INTO [BRYL].[dbo].[tb_operation_data] (" + columns + ") VALUES (" +
                          placeholder_list(values.size()) + ")",
                      std::move(params)};
}

Result<SqlStatement> operation_update_statement(const std::string& id,
                                                const ordered_json& payload) {
  BRYL_TRY_STATUS(require_object(payload));
  std::string assignments;
  std::vector<const ordered_json*> values;
  for (const auto& [key, value] : payload.items()) {
    if (passed_over_by_update(key)) continue;
    BRYL_TRY(column, payload_column(key));
    if (!assignments.empty()) assignments += ", ";
    // For the payload {"A": 1, "B": 2} this gives "[A] = @P1, [B] = @P2", and the id is then bound
    // as @P3 in the WHERE clause.
    assignments += column + " = @P" + std::to_string(values.size() + 1);
    values.push_back(&value);
  }
  // A payload holding only skipped keys (ID, label count or underscore fields) is refused here.
  if (values.empty()) return AppError::message("No fields to update");
  BRYL_TRY(params, bind_values(values));
  params.emplace_back(id);
  return SqlStatement{"UPDATE [BRYL].[dbo].[tb_operation_data] SET " + assignments +
                          " WHERE [ID] = @P" + std::to_string(values.size() + 1),
                      std::move(params)};
}

namespace {

using StatementBuilder = std::function<Result<SqlStatement>()>;

asio::awaitable<Status> run_statement_locked(DbClient& client, StatementBuilder build) {
  auto guard = co_await client.mutex.lock();
  auto connection = held_connection(client);
  if (!connection.ok()) co_return connection.error();
  // The builder runs only once the lock is held and a connection exists.
  auto statement = build();
  if (!statement.ok()) co_return statement.error();
  auto count = co_await query_row_count(*connection.value(), std::move(statement->text),
                                        std::move(statement->params));
  if (!count.ok()) co_return std::move(count).error();
  co_return ok_status();
}

}  // namespace

asio::awaitable<Status> insert_operation_record(DbClient& client, ordered_json payload) {
  // Capturing by reference is sound because this coroutine stays suspended, keeping payload alive,
  // until run_statement_locked finishes with build.
  StatementBuilder build = [&payload] { return operation_insert_statement(payload); };
  co_return co_await run_statement_locked(client, std::move(build));
}

asio::awaitable<Status> update_operation_record(DbClient& client, std::string id,
                                                ordered_json payload) {
  StatementBuilder build = [&id, &payload] { return operation_update_statement(id, payload); };
  co_return co_await run_statement_locked(client, std::move(build));
}

}  // namespace bryl
