// The 0390 record in tb_operation_data: the insert of a new batch and the revision of its row,
// both built from the page's payload. Column names come only from the fixed list of the table's
// columns; every value is a parameter.
#pragma once

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>
#include <string>

#include "lib/result.h"
#include "services/db/sql_statement.h"
#include "state/db_state.h"

namespace bryl {

// The payload's name of the 0390 operator, stored as "Prepare 2D By".
inline constexpr const char* kOperateByKey = "Operate by";

// "[column]" for a key that names one of the 49 table columns exactly, or is "Operate by".
Result<std::string> payload_column(const std::string& key);

// Checks happen in this order: object, keys, values; nothing is sent on a refusal.
Result<SqlStatement> operation_insert_statement(const nlohmann::ordered_json& payload);
Result<SqlStatement> operation_update_statement(const std::string& id,
                                                const nlohmann::ordered_json& payload);

// "Database not connected" comes before every check of the payload.
asio::awaitable<Status> insert_operation_record(DbClient& client, nlohmann::ordered_json payload);
asio::awaitable<Status> update_operation_record(DbClient& client, std::string id,
                                                nlohmann::ordered_json payload);

}  // namespace bryl
