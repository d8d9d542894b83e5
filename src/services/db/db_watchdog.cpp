/*
 * Keeps the client's database connection alive from one long-running coroutine. At start it
 * connects if nothing is held and pings once to report the first status. Each pass after that
 * reconnects when needed, pings, and drops the connection after two failed pings in a row. Every
 * read and change of the client's connection and reported_online happens under the client's mutex,
 * which install_db_connection also takes, so the page is told each status change in the order it
 * was made. Printing and starting a resync happen outside the lock.
 */
#include "services/db/db_watchdog.h"

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <cstdio>
#include <limits>

#include "lib/event_names.h"
#include "services/db/sql_query.h"
#include "services/settings/db_config.h"
#include "services/settings/program_log.h"

namespace bryl {

namespace {

// The application's emitter absorbs a page that cannot be reached.
void emit_status(const WatchdogEnv& env, bool status) {
  if (env.emit) env.emit(events::kDbStatusChanged, status);
}

const char* bool_text(bool b) {
  return b ? "true" : "false";
}

}  // namespace

void print_status_line(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

asio::awaitable<std::unique_ptr<SqlConnection>> install_db_connection(
    DbClient& client, std::unique_ptr<SqlConnection> connection, const Emitter& emit) {
  auto guard = co_await client.mutex.lock();
  // The swap puts the new connection in place and leaves the old one in the parameter. It is
  // returned so the caller can close it after the lock is released.
  std::swap(client.connection, connection);
  client.reported_online = true;
  // Told under the lock, so that a watchdog pass cannot overtake it with an older status.
  if (emit) emit(events::kDbStatusChanged, true);
  co_return connection;
}

asio::awaitable<void> run_db_watchdog(WatchdogEnv env) {
  DbClient& client = *env.client;
  asio::thread_pool& pool = *env.pool;
  const auto& timing = env.timing;
  // Connections this task opens carry the client's closer.
  env.connect.closer = client.closer;

  {
    auto guard = co_await client.mutex.lock();
    if (!client.connection) {
      auto detail = load_db_detail(true);
      if (detail.ok()) {
        auto connection = co_await connect_db(detail.value(), pool, env.connect);
        if (connection.ok()) {
          client.connection = std::move(connection).value();
          write_log("Database connected successfully!");
        } else {
          std::string text = "Watchdog Connection Failed: " + connection.error().display();
          env.print_line("❌ " + text);
          write_log(text);
        }
      }
    }
  }
  bool online = false;
  {
    auto guard = co_await client.mutex.lock();
    online = co_await ping_db(client.connection.get(), timing.ping_timeout, timing.drain_limit);
    client.reported_online = online;
    emit_status(env, online);
  }
  env.print_line(std::string("📡 Watchdog started, initial status: ") + bool_text(online));
  // A resync starts here only when the first ping succeeds; later passes start one on each change
  // to connected.
  if (online) env.start_resync();
  std::uint32_t failures = 0;

  auto ex = co_await asio::this_coro::executor;
  asio::steady_timer timer(ex);
  for (;;) {
    timer.expires_after(timing.pass_period);
    co_await timer.async_wait(asio::use_awaitable);

    bool status = false;
    bool changed = false;
    {
      auto guard = co_await client.mutex.lock();
      if (!client.connection) {
        auto detail = load_db_detail(false);
        if (detail.ok()) {
          auto connection = co_await connect_db(detail.value(), pool, env.connect);
          if (connection.ok()) {
            client.connection = std::move(connection).value();
          } else if (client.reported_online) {
            // Logged only while the page was last told online, so an outage lasting many passes
            // logs one reconnect failure, not one per pass.
            write_log("Database reconnect failed: " + connection.error().display());
          }
        }
      }
      if (co_await ping_db(client.connection.get(), timing.ping_timeout, timing.drain_limit)) {
        failures = 0;
        status = true;
      } else {
        // Saturating, so the counter cannot wrap back to zero and read as healthy.
        if (failures < std::numeric_limits<std::uint32_t>::max()) ++failures;
        if (client.connection && failures >= 2) {
          write_log("Database connection lost (Ping failed " + std::to_string(failures) +
                    " times).");
          client.connection.reset();
        }
        // A single failed ping still reports online: with a held connection and failures at 1,
        // status is true. At the second failure the connection is reset and status becomes false.
        status = client.connection != nullptr && failures < 2;
      }
      // Compared with what the page was last told by anyone, and told under the lock, so that
      // a manual connect in between cannot leave the page with the older status.
      if (status != client.reported_online) {
        client.reported_online = status;
        emit_status(env, status);
        changed = true;
      }
    }
    if (changed) {
      if (status) {
        env.print_line("🔄 Status updated to: Connected. Starting Sync...");
        write_log("Database connection restored.");
        env.start_resync();
      } else {
        env.print_line("🔄 Status updated to: Disconnected");
      }
    }
  }
}

}  // namespace bryl
