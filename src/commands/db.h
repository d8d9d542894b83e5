// The page's database commands: the saved connection settings, whether a connection is held,
// putting a new connection in place, and the Database Query dialog's search and deletion.
#pragma once

#include <asio/awaitable.hpp>
#include <string>
#include <vector>

#include "commands/command_table.h"
#include "services/db/db_query.h"
#include "services/settings/settings_records.h"

namespace bryl {

Result<DbConnectionDetail> get_db_config(CommandEnv& env);
Result<Unit> save_db_config(CommandEnv& env, DbConnectionDetail detail);
asio::awaitable<Result<bool>> check_db_status(CommandEnv& env);
asio::awaitable<Result<std::string>> connect_db_handler(CommandEnv& env, DbConnectionDetail detail);
asio::awaitable<Result<bool>> reconnect_db(CommandEnv& env);
Result<std::vector<DbQueryTable>> get_db_query_tables(CommandEnv& env);
asio::awaitable<Result<std::vector<std::string>>> get_db_query_columns(CommandEnv& env,
                                                                       std::string table_key);
asio::awaitable<Result<DbQueryResult>> query_db_rows(CommandEnv& env, std::string table_key,
                                                     std::string column, std::string value,
                                                     bool contains);
asio::awaitable<Result<std::string>> delete_db_rows(CommandEnv& env, std::string table_key,
                                                    std::vector<std::string> ids,
                                                    std::string password);

std::vector<CommandEntry> db_commands();

}  // namespace bryl
