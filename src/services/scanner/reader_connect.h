// A TCP connection to the code reader with one bound on name resolution and every connect
// attempt together; each resolved address is tried in turn.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <chrono>
#include <cstdint>
#include <string>
#include <system_error>
#include <variant>

namespace bryl {

struct ReaderConnectFailure {
  bool timed_out = false;
  std::string text;  // the system's or the resolver's text when it did not time out
};

// "host:port", the form in which every message names the reader.
std::string reader_address(const std::string& host, std::uint16_t port);

asio::awaitable<std::variant<asio::ip::tcp::socket, ReaderConnectFailure>> connect_reader(
    std::string host, std::uint16_t port, std::chrono::steady_clock::duration limit);

struct BoundedRead {
  bool timed_out = false;  // nothing arrived within the bound
  std::error_code error;   // eof when the reader closed the connection
  std::size_t size = 0;
};

// One read of at most `buffer.size()` bytes, waiting at most `limit`. Bytes that arrive just as
// the bound passes are still handed back, never dropped.
asio::awaitable<BoundedRead> read_reader_for(asio::ip::tcp::socket& socket,
                                             asio::mutable_buffer buffer,
                                             std::chrono::steady_clock::duration limit);

}  // namespace bryl
