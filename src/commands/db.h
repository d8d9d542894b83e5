// The page's database commands: the saved connection settings, whether a connection is held,
// and putting a new connection in place.
#pragma once

#include <asio/awaitable.hpp>
#include <string>
#include <vector>

#include "lib/command_table.h"
#include "services/settings_records.h"

namespace bryl {

Result<DbConnectionDetail> get_db_config(CommandEnv& env);
Result<Unit> save_db_config(CommandEnv& env, DbConnectionDetail detail);
asio::awaitable<Result<bool>> check_db_status(CommandEnv& env);
asio::awaitable<Result<std::string>> connect_db_handler(CommandEnv& env, DbConnectionDetail detail);
asio::awaitable<Result<bool>> reconnect_db(CommandEnv& env);

std::vector<CommandEntry> db_commands();

}  // namespace bryl
