// The background task that connects the station to SQL Server by itself, pings the held
// connection, drops it after two failed pings in a row, and reports every change of status.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/thread_pool.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "lib/emitter.h"
#include "services/db/db_connect.h"
#include "state/db_state.h"

namespace bryl {

struct WatchdogTiming {
  // From the end of one pass to the start of the next.
  std::chrono::steady_clock::duration pass_period = std::chrono::seconds(30);
  std::chrono::steady_clock::duration ping_timeout = std::chrono::seconds(5);
  // How long a ping that ran out of time may take to be cancelled and read off the connection.
  std::chrono::steady_clock::duration drain_limit = std::chrono::seconds(5);
};

struct WatchdogEnv {
  std::shared_ptr<DbClient> client;
  asio::thread_pool* pool = nullptr;
  Emitter emit;
  std::function<void()> start_resync;
  std::function<void(const std::string&)> print_line;
  WatchdogTiming timing;
  ConnectOptions connect;
};

// Never returns.
asio::awaitable<void> run_db_watchdog(WatchdogEnv env);

// A connection made by hand takes the place of the held one and the page is told it is online;
// the watchdog then watches it as its own. Returns the replaced connection, to be closed after.
asio::awaitable<std::unique_ptr<SqlConnection>> install_db_connection(
    DbClient& client, std::unique_ptr<SqlConnection> connection, const Emitter& emit);

// A line on standard output, flushed at once.
void print_status_line(const std::string& line);

}  // namespace bryl
