/*
 * Implements the database commands: the stored connection detail, a status check, connecting and
 * reconnecting, and the query and delete tools. A connection is opened on the blocking pool with
 * the client's closer, and is then installed by put_in_place under the client's lock. The replaced
 * connection is dropped and a resync is started. The query and delete commands hand the client to
 * services and await them.
 */
#include "commands/db.h"

#include "services/db/db_connect.h"
#include "services/db/db_watchdog.h"
#include "services/db/row_delete.h"
#include "services/records/record_row_removal.h"
#include "services/settings/db_config.h"
#include "services/sync/sync.h"
#include "shell/app_emitter.h"
#include "state/db_state.h"

namespace bryl {

namespace {

// The replaced connection is closed after the lock is released.
asio::awaitable<void> put_in_place(const shell::App& app,
                                   std::unique_ptr<SqlConnection> connection) {
  auto client = app.state<DbState>().client;
  auto replaced =
      co_await install_db_connection(*client, std::move(connection), shell::app_emitter(app));
  // The old connection is dropped before the resync starts, not at the end of the frame.
  replaced.reset();
  // The resync starts only after the new connection is installed.
  start_resync(app.state<DbState>(), app.runtime());
}

// The connection is closed, once dropped, by the client it goes into.
ConnectOptions options_for(const shell::App& app) {
  ConnectOptions options;
  options.closer = app.state<DbState>().client->closer;
  return options;
}

}  // namespace

Result<DbConnectionDetail> get_db_config(CommandEnv&) {
  return load_db_detail(true);
}

Result<Unit> save_db_config(CommandEnv&, DbConnectionDetail detail) {
  return save_db_detail(detail);
}

asio::awaitable<Result<bool>> check_db_status(CommandEnv& env) {
  auto client = env.app.state<DbState>().client;
  // Reading the connection under the lock means the check never sees it in the middle of an
  // install.
  auto guard = co_await client->mutex.lock();
  co_return client->connection != nullptr;
}

asio::awaitable<Result<std::string>> connect_db_handler(CommandEnv& env,
                                                        DbConnectionDetail detail) {
  // The handle is copied before the first await, so put_in_place and options_for do not depend on
  // env.
  const shell::App app = env.app;
  auto connection = co_await connect_db(detail, app.runtime().blocking_pool(), options_for(app));
  if (!connection.ok()) co_return std::move(connection).error();
  // The detail is saved only after the connection has opened. If saving fails, the new connection
  // is returned as an error without being installed, and is dropped here.
  auto saved = save_db_detail(detail);
  if (!saved.ok()) co_return std::move(saved).error();
  co_await put_in_place(app, std::move(connection).value());
  co_return std::string("Connected successfully");
}

asio::awaitable<Result<bool>> reconnect_db(CommandEnv& env) {
  const shell::App app = env.app;
  // Reconnecting reuses the stored detail and saves nothing.
  auto detail = load_db_detail(true);
  if (!detail.ok()) co_return std::move(detail).error();
  auto connection =
      co_await connect_db(detail.value(), app.runtime().blocking_pool(), options_for(app));
  if (!connection.ok()) co_return std::move(connection).error();
  co_await put_in_place(app, std::move(connection).value());
  co_return true;
}

Result<std::vector<DbQueryTable>> get_db_query_tables(CommandEnv&) {
  return list_query_tables();
}

// Each holds the lock of DbState inside the service, for its whole run.
asio::awaitable<Result<std::vector<std::string>>> get_db_query_columns(CommandEnv& env,
                                                                       std::string table_key) {
  auto client = env.app.state<DbState>().client;
  co_return co_await db_query_columns(*client, std::move(table_key));
}

asio::awaitable<Result<DbQueryResult>> query_db_rows(CommandEnv& env, std::string table_key,
                                                     std::string column, std::string value,
                                                     bool contains) {
  auto client = env.app.state<DbState>().client;
  co_return co_await search_db_rows(*client, std::move(table_key), std::move(column),
                                    std::move(value), contains);
}

asio::awaitable<Result<std::string>> delete_db_rows(CommandEnv& env, std::string table_key,
                                                    std::vector<std::string> ids,
                                                    std::string password) {
  auto client = env.app.state<DbState>().client;
  co_return co_await delete_selected_rows(*client, std::move(table_key), std::move(ids),
                                          std::move(password),
                                          remove_deleted_rows_from_record_files);
}

// The config reads and saves and the table list run at once on the calling thread. Every command
// that uses the client runs as a task.
std::vector<CommandEntry> db_commands() {
  return {
      at_once("get_db_config", get_db_config),
      at_once("save_db_config", save_db_config, Arg<DbConnectionDetail>{"connectionDetail"}),
      as_task("check_db_status", check_db_status),
      as_task("connect_db_handler", connect_db_handler,
              Arg<DbConnectionDetail>{"connectionDetail"}),
      as_task("reconnect_db", reconnect_db),
      at_once("get_db_query_tables", get_db_query_tables),
      as_task("get_db_query_columns", get_db_query_columns, Arg<std::string>{"tableKey"}),
      as_task("query_db_rows", query_db_rows, Arg<std::string>{"tableKey"},
              Arg<std::string>{"column"}, Arg<std::string>{"value"}, Arg<bool>{"contains"}),
      as_task("delete_db_rows", delete_db_rows, Arg<std::string>{"tableKey"},
              Arg<std::vector<std::string>>{"ids"}, Arg<std::string>{"password"}),
  };
}

}  // namespace bryl
