/*
 * Performs single reads from the code reader, each over a TCP connection opened just for that
 * read. Both entry points connect through connect_reader within the connect bound and send
 * "LON\r". They then take one bounded read of up to 1024 bytes through read_reader_for and close
 * the socket. keyence_read_test takes the address from its caller, sends "LOFF\r" after the read,
 * reports failures as message errors and trims the answer. read_sr1000_once uses this PC's stored
 * endpoint, reports failures as I/O errors, treats a read timeout as an error and hands back the
 * decoded bytes untrimmed.
 */
#include "services/scanner/keyence_read.h"

#include <array>
#include <asio/experimental/as_tuple.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include "lib/text.h"
#include "services/scanner/keyence_endpoints.h"
#include "services/scanner/reader_connect.h"

namespace bryl {

namespace {

using asio::ip::tcp;
// Completion token that makes each awaited operation hand back its error_code alongside its
// results instead of throwing, so failures are tested as values.
constexpr auto kTuple = asio::experimental::as_tuple(asio::use_awaitable);
constexpr std::string_view kReadOn = "LON\r";
constexpr std::string_view kReadOff = "LOFF\r";

// Whole seconds print as seconds and anything else in milliseconds: 3000 ms gives "3 s", 2500 ms
// gives "2500 ms"; parts below a millisecond are dropped by the cast.
std::string seconds_text(std::chrono::steady_clock::duration d) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// async_write keeps writing until the whole buffer is out or an error stops it; a short count
// without an error is still turned into broken_pipe, so callers need test only the returned code.
asio::awaitable<std::error_code> send_all(tcp::socket& socket, std::string_view bytes) {
  auto [error, written] = co_await asio::async_write(socket, asio::buffer(bytes), kTuple);
  if (!error && written != bytes.size()) error = asio::error::broken_pipe;
  co_return error;
}

// Only NULs at the two ends are removed; NULs inside the text stay. An empty or all-NUL string
// gives "", because find_first_not_of then returns npos.
std::string strip_nuls(std::string text) {
  const std::size_t begin = text.find_first_not_of('\0');
  if (begin == std::string::npos) return {};
  const std::size_t end = text.find_last_not_of('\0');
  return text.substr(begin, end - begin + 1);
}

// Errors from shutdown and close are discarded, so closing a socket the peer already dropped never
// turns a finished result into a failure.
void close_quietly(tcp::socket& socket) {
  std::error_code ignored;
  socket.shutdown(tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
}

}  // namespace

// The IP is trimmed before the check, so an all-blank IP counts as missing; port 0 is refused
// before any network work.
asio::awaitable<Result<std::string>> keyence_read_test(std::string ip, std::uint16_t port,
                                                       ReaderReadTiming timing) {
  const std::string host = trim_unicode(ip);
  if (host.empty()) co_return AppError::message("Keyence IP address is required");
  if (port == 0) co_return AppError::message("Keyence port must be greater than 0");
  const std::string address = reader_address(host, port);
  auto attempt = co_await connect_reader(host, port, timing.connect_limit);
  if (auto* failure = std::get_if<ReaderConnectFailure>(&attempt)) {
    if (failure->timed_out) {
      co_return AppError::message("Cannot reach Keyence at " + address + " (connect timeout)");
    }
    co_return AppError::message("Cannot reach Keyence at " + address + ": " + failure->text);
  }
  auto& socket = std::get<tcp::socket>(attempt);
  if (auto error = co_await send_all(socket, kReadOn)) {
    close_quietly(socket);
    co_return AppError::message("Failed to send LON to Keyence: " + error.message());
  }
  // Zero-filled; only the first read.size bytes are used below.
  std::array<char, 1024> buffer{};
  auto read = co_await read_reader_for(socket, asio::buffer(buffer), timing.read_limit);
  // The reader is switched off whatever the read gave; a failure here changes nothing.
  (void)co_await send_all(socket, kReadOff);
  close_quietly(socket);
  // A timeout or the reader closing the connection both mean no code was read, answered as ""
  // rather than as an error.
  if (read.timed_out || read.error == asio::error::eof) co_return std::string();
  if (read.error) co_return AppError::message("Keyence read error: " + read.error.message());
  // White space first, then NULs: a trailing NUL keeps the white space before it.
  co_return strip_nuls(trim_unicode(utf8_lossy(std::string_view(buffer.data(), read.size))));
}

// An error while reading this PC's stored endpoint is passed on unchanged.
asio::awaitable<Result<std::string>> read_sr1000_once(ReaderReadTiming timing) {
  auto endpoint = keyence_endpoint_for_this_pc();
  if (!endpoint.ok()) co_return std::move(endpoint).error();
  const std::string address = reader_address(endpoint->ip, endpoint->port);
  auto attempt = co_await connect_reader(endpoint->ip, endpoint->port, timing.connect_limit);
  if (auto* failure = std::get_if<ReaderConnectFailure>(&attempt)) {
    if (failure->timed_out) {
      co_return AppError::io("no connection to " + address + " within " +
                             seconds_text(timing.connect_limit));
    }
    co_return AppError::io(failure->text);
  }
  auto& socket = std::get<tcp::socket>(attempt);
  if (auto error = co_await send_all(socket, kReadOn)) {
    close_quietly(socket);
    co_return AppError::io(error.message());
  }
  std::array<char, 1024> buffer{};
  auto read = co_await read_reader_for(socket, asio::buffer(buffer), timing.read_limit);
  // The socket is closed right after the read, without sending LOFF, before the outcome is
  // examined.
  close_quietly(socket);
  // Unlike the read test, silence within the bound is an error here, naming host:port and the
  // bound, e.g. "within 5 s" with the default timing.
  if (read.timed_out) {
    co_return AppError::io("no answer from " + address + " within " +
                           seconds_text(timing.read_limit));
  }
  if (read.error == asio::error::eof) co_return std::string();
  if (read.error) co_return AppError::io(read.error.message());
  // The bytes go back as decoded, with no trimming of white space or NULs.
  co_return utf8_lossy(std::string_view(buffer.data(), read.size));
}

}  // namespace bryl
