/*
 * Bounded TCP operations for the code reader, built on asio coroutines. connect_reader races name
 * resolution and connection together against one timer with the || operator, so whichever ends
 * first cancels the other, and answers a socket or a ReaderConnectFailure. read_reader_for runs
 * one read_some against a timer in a parallel group, answers the read's own error and size, and
 * marks a timeout only when the read was cancelled with nothing received.
 */
#include "services/scanner/reader_connect.h"

#include <asio/connect.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/experimental/deferred.hpp>
#include <asio/experimental/parallel_group.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <optional>

namespace bryl {

namespace {
using asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;
constexpr auto kTuple = asio::experimental::as_tuple(asio::use_awaitable);
}  // namespace

std::string reader_address(const std::string& host, std::uint16_t port) {
  return host + ":" + std::to_string(port);
}

asio::awaitable<std::variant<tcp::socket, ReaderConnectFailure>> connect_reader(
    std::string host, std::uint16_t port, std::chrono::steady_clock::duration limit) {
  auto ex = co_await asio::this_coro::executor;
  // The lambda writes its outcome into these locals by reference; they outlive it because the race
  // is awaited to the end within this function.
  std::optional<tcp::socket> connected;
  std::string failure;
  auto attempt = [&]() -> asio::awaitable<void> {
    tcp::resolver resolver(ex);
    auto [resolve_error, endpoints] =
        co_await resolver.async_resolve(host, std::to_string(port), kTuple);
    if (resolve_error) {
      failure = resolve_error.message();
      co_return;
    }
    tcp::socket socket(ex);
    // async_connect tries each resolved endpoint in turn until one connects; if none does, the
    // last attempt's error is reported.
    auto [connect_error, reached] = co_await asio::async_connect(socket, endpoints, kTuple);
    (void)reached;
    if (connect_error) {
      failure = connect_error.message();
      co_return;
    }
    connected.emplace(std::move(socket));
  };
  asio::steady_timer timer(ex, limit);
  // Index 0 means the attempt ended, with or without a socket, and index 1 means the timer fired
  // first; the loser is cancelled.
  auto outcome = co_await (attempt() || timer.async_wait(kTuple));
  if (outcome.index() == 1) co_return ReaderConnectFailure{true, {}};
  // The attempt ended first without a socket, so failure holds the resolver's or the connect's
  // text.
  if (!connected) co_return ReaderConnectFailure{false, failure};
  co_return std::move(*connected);
}

asio::awaitable<BoundedRead> read_reader_for(tcp::socket& socket, asio::mutable_buffer buffer,
                                             std::chrono::steady_clock::duration limit) {
  auto ex = co_await asio::this_coro::executor;
  asio::steady_timer timer(ex, limit);
  // Both outcomes come back, so a read that completes while the timer fires keeps its bytes.
  auto [order, read_error, size, timer_error] =
      co_await asio::experimental::make_parallel_group(
          socket.async_read_some(buffer, asio::experimental::deferred),
          timer.async_wait(asio::experimental::deferred))
          .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
  (void)order;
  (void)timer_error;
  // A read cancelled by the timer with no bytes is a timeout; in every other case the read's own
  // error and size go back as they are.
  if (read_error == asio::error::operation_aborted && size == 0) {
    co_return BoundedRead{true, {}, 0};
  }
  co_return BoundedRead{false, read_error, size};
}

}  // namespace bryl
