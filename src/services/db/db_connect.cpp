/*
 * Connects to the database in three bounded stages: name resolution on the blocking pool, a TCP
 * connect raced against a timer, and a login run on the pool. Resolution and connect share one
 * budget counted from the call's start, while the login gets its own. Network failures are worded
 * with "1." and login or driver failures with "2.".
 */
#include "services/db/db_connect.h"

#include <asio/connect.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "platform/sql_client.h"
#include "runtime/blocking.h"

namespace bryl {

namespace {

using asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;
// Completion token that hands back the error and result as a tuple instead of throwing.
constexpr auto kTuple = asio::experimental::as_tuple(asio::use_awaitable);

// Whole seconds print as seconds and anything else as milliseconds: 10 s gives "10 s" and 1500 ms
// gives "1500 ms". Parts below a millisecond are truncated.
std::string seconds_text(std::chrono::steady_clock::duration d) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  return std::to_string(ms) + " ms";
}

AppError network_error(const std::string& address, const std::string& why) {
  return AppError::message("1. [Network Error] Cannot reach " + address + ": " + why +
                           ". Check Firewall or Port.");
}

AppError protocol_error(const std::string& why) {
  return AppError::message("2. [SQL Protocol Error] Connection established but failed: " + why);
}

// The error of the last address tried, or none when one of them connected.
asio::awaitable<std::error_code> try_addresses(const std::vector<tcp::endpoint>& endpoints) {
  auto ex = co_await asio::this_coro::executor;
  tcp::socket socket(ex);
  // Tries the endpoints in order and stops at the first that accepts. On failure the error is that
  // of the last endpoint.
  auto [error, reached] = co_await asio::async_connect(socket, endpoints, kTuple);
  (void)reached;
  if (!error) {
    std::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    // The socket only proves that the address answers. It is closed at once, and errors from the
    // option and the close are ignored.
    socket.close(ignored);
  }
  co_return error;
}

}  // namespace

ResolveAnswer system_resolve(const std::string& host, std::uint16_t port) {
  // A local context is enough because the synchronous resolve with an error code neither needs
  // run() nor throws. On failure the endpoint list stays empty.
  asio::io_context io;
  tcp::resolver resolver(io);
  ResolveAnswer answer;
  auto results = resolver.resolve(host, std::to_string(port), answer.error);
  if (!answer.error) {
    for (const auto& entry : results) answer.endpoints.push_back(entry.endpoint());
  }
  return answer;
}

std::string db_host(const DbConnectionDetail& detail) {
  return detail.server == "." ? std::string("localhost") : detail.server;
}

// Example: server "." on port 1433 gives "localhost:1433".
std::string db_address(const DbConnectionDetail& detail) {
  return db_host(detail) + ":" + std::to_string(detail.port);
}

asio::awaitable<Result<std::unique_ptr<SqlConnection>>> connect_db(DbConnectionDetail detail,
                                                                   asio::thread_pool& pool,
                                                                   ConnectOptions options) {
  const std::string host = db_host(detail);
  const std::string address = db_address(detail);
  const std::uint16_t port = detail.port;
  const auto started = std::chrono::steady_clock::now();

  // An empty resolver in the options falls back to the system one.
  Resolver resolve = options.resolve ? options.resolve : Resolver(system_resolve);
  // Named before the await: GCC 12 mishandles lambda temporaries inside co_await.
  auto resolve_job = [resolve, host, port] { return resolve(host, port); };
  auto resolved = co_await run_blocking_for(pool, std::move(resolve_job), options.network_timeout);
  // No value means the timeout passed first. The resolving job keeps running, and its answer is
  // dropped.
  if (!resolved) {
    co_return network_error(
        address, "name resolution timed out after " + seconds_text(options.network_timeout));
  }
  if (resolved->error) co_return network_error(address, resolved->error.message());
  if (resolved->endpoints.empty())
    co_return network_error(address, "could not resolve to any address");

  auto ex = co_await asio::this_coro::executor;
  asio::steady_timer timer(ex);
  // The deadline counts from the start of the call, so a 10 s budget with 3 s spent resolving
  // leaves 7 s for connecting.
  timer.expires_at(started + options.network_timeout);
  auto attempts = try_addresses(resolved->endpoints);
  auto deadline = timer.async_wait(kTuple);
  // Whichever finishes first wins and the other is cancelled. Index 0 holds the connect error, and
  // index 1 means the timer expired first.
  auto reached = co_await (std::move(attempts) || std::move(deadline));
  if (reached.index() == 1) {
    co_return network_error(address, "no answer within " + seconds_text(options.network_timeout));
  }
  if (auto error = std::get<0>(reached)) co_return network_error(address, error.message());

  auto section = platform::sql_client_section(host, port);
  if (!section.ok()) co_return protocol_error(section.error().display());
  SqlLoginDetail login{section.value(), detail.user, detail.pass, detail.database};
  const int login_seconds = options.login_timeout_seconds;
  // The driver bounds the login itself; this outer bound only guards against a driver that
  // ignores it, whose late connection is then closed unused.
  auto login_job = [login, login_seconds] { return open_sql_link(login, login_seconds); };
  auto opened = co_await run_blocking_for(
      pool, std::move(login_job), std::chrono::seconds(login_seconds) + std::chrono::seconds(5));
  if (!opened) {
    co_return protocol_error("no login answer within " + std::to_string(login_seconds) + " s");
  }
  if (!opened->ok()) co_return protocol_error(opened->error().display());
  co_return std::make_unique<SqlConnection>(std::move(*opened).value(), pool, options.closer);
}

}  // namespace bryl
