// Opening the station's SQL Server connection: a bounded TCP check of the address first, then a
// bounded encrypted login to the same address, each failure worded with its own numbered text.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/thread_pool.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "lib/result.h"
#include "services/db/sql_connection.h"
#include "services/settings/settings_records.h"

namespace bryl {

struct ResolveAnswer {
  std::error_code error;
  std::vector<asio::ip::tcp::endpoint> endpoints;
};
// Blocking name resolution; replaced in tests so that no outside name is ever looked up.
using Resolver = std::function<ResolveAnswer(const std::string& host, std::uint16_t port)>;

ResolveAnswer system_resolve(const std::string& host, std::uint16_t port);

struct ConnectOptions {
  // Name resolution and the TCP connect together.
  std::chrono::steady_clock::duration network_timeout = std::chrono::seconds(10);
  // Pre-login, TLS handshake and login together.
  int login_timeout_seconds = 10;
  Resolver resolve = system_resolve;
  // Where the connection's link is closed once it is dropped; none: where it is dropped.
  std::shared_ptr<SqlLinkCloser> closer;
};

// The host part: the server as given, "." meaning this machine.
std::string db_host(const DbConnectionDetail& detail);
// "host:port".
std::string db_address(const DbConnectionDetail& detail);

asio::awaitable<Result<std::unique_ptr<SqlConnection>>> connect_db(DbConnectionDetail detail,
                                                                   asio::thread_pool& pool,
                                                                   ConnectOptions options = {});

}  // namespace bryl
