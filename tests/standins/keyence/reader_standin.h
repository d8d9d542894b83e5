// A code-reader stand-in on loopback TCP: it accepts connections, sends scripted chunks to each
// new one and whatever it is told to send, answers "LON\r" with a reading (or stays silent),
// records what it receives, and closes connections on request, mid-line if text is pending.
// Beside it: a port that refuses, and a listening socket that never accepts, so that a connect
// attempt to it runs into its time-out.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace bryl::test {

class ReaderStandIn {
 public:
  // Listens on 127.0.0.1, on `port` or on a free port when 0.
  explicit ReaderStandIn(std::uint16_t port = 0);
  ~ReaderStandIn();
  ReaderStandIn(const ReaderStandIn&) = delete;
  ReaderStandIn& operator=(const ReaderStandIn&) = delete;

  std::uint16_t port() const { return port_; }

  // The answer to "LON\r"; none makes the reader silent.
  void set_lon_reply(std::optional<std::string> reply);
  // Sent to every new connection, one chunk per write with `gap` between them; with `close_after`
  // the connection is closed once the last chunk is out.
  void set_greeting(std::vector<std::string> chunks,
                    std::chrono::milliseconds gap = std::chrono::milliseconds(0),
                    bool close_after = false);
  // To every connection open now.
  void send(std::string_view bytes);
  void close_connections();

  // Waits until `count` connections have been accepted in all.
  bool wait_for_accepted(int count, std::chrono::milliseconds limit);
  // Waits until the text received over all connections holds `needle`.
  bool wait_for_received(std::string_view needle, std::chrono::milliseconds limit);
  int accepted() const;
  int open_connections() const;
  std::string received() const;

 private:
  void accept_loop();
  void serve(int fd);

  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool ending_ = false;
  std::optional<std::string> lon_reply_ = std::string("STANDIN-0001\r");
  std::vector<std::string> greeting_;
  std::chrono::milliseconds gap_{0};
  bool close_after_ = false;
  std::vector<int> open_;
  int accepted_ = 0;
  std::string received_;
  std::thread acceptor_;
  std::vector<std::thread> sessions_;
};

// A loopback port on which nothing listens: a connect is refused at once.
std::uint16_t refused_port();

// A listening socket whose accept queue is full and never drained: a connect to it neither
// succeeds nor fails until the caller's time-out passes.
class NeverAcceptingReader {
 public:
  NeverAcceptingReader();
  ~NeverAcceptingReader();
  NeverAcceptingReader(const NeverAcceptingReader&) = delete;
  NeverAcceptingReader& operator=(const NeverAcceptingReader&) = delete;
  std::uint16_t port() const { return port_; }

 private:
  int listen_fd_ = -1;
  std::vector<int> fillers_;
  std::uint16_t port_ = 0;
};

}  // namespace bryl::test
