#include "reader_standin.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace bryl::test {

namespace {

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Reads back the port the kernel assigned when the socket was bound to port 0.
std::uint16_t bound_port(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

// SO_REUSEADDR lets a fixed port be bound again while old connections on it linger in TIME_WAIT.
// On failure the socket is closed before the exception is thrown.
int listening_socket(std::uint16_t port, int backlog) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address = loopback(port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, backlog) != 0) {
    ::close(fd);
    throw std::runtime_error("the reader stand-in cannot listen on its port");
  }
  return fd;
}

// Loops because send may write only part of the buffer. Returns false on an error or a zero-byte
// send. MSG_NOSIGNAL stops a peer that has gone from raising SIGPIPE.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

ReaderStandIn::ReaderStandIn(std::uint16_t port) {
  listen_fd_ = listening_socket(port, 16);
  port_ = bound_port(listen_fd_);
  if (::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  acceptor_ = std::thread([this] { accept_loop(); });
}

// Shutting the sockets down under the lock makes each serve thread's recv return, and the write to
// the pipe wakes accept_loop's poll. The acceptor is joined before sessions_ is walked, because it
// is the only thread that adds to sessions_.
ReaderStandIn::~ReaderStandIn() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
    for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
  }
  changed_.notify_all();
  (void)!::write(wake_[1], "x", 1);
  acceptor_.join();
  for (auto& t : sessions_) t.join();
  ::close(listen_fd_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

void ReaderStandIn::set_lon_reply(std::optional<std::string> reply) {
  std::lock_guard lock(mutex_);
  lon_reply_ = std::move(reply);
}

void ReaderStandIn::set_greeting(std::vector<std::string> chunks, std::chrono::milliseconds gap,
                                 bool close_after) {
  std::lock_guard lock(mutex_);
  greeting_ = std::move(chunks);
  gap_ = gap;
  close_after_ = close_after;
}

// Holding the lock keeps sends, greetings and LON replies from interleaving on a socket. Write
// errors are ignored, and a failed socket stays in open_ until its own serve thread removes it.
void ReaderStandIn::send(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  for (int fd : open_) write_all(fd, bytes);
}

// Only shuts the sockets down; the serve thread that owns each socket removes it from open_ and
// closes it, so no socket number is closed while that thread still reads from it.
void ReaderStandIn::close_connections() {
  std::lock_guard lock(mutex_);
  for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
}

// accepted_ only grows, so count means connections accepted in total, not connections open now.
// The predicate form copes with spurious wakeups; the call returns false if the limit passes
// first.
bool ReaderStandIn::wait_for_accepted(int count, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return accepted_ >= count; });
}

bool ReaderStandIn::wait_for_received(std::string_view needle, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit,
                           [&] { return received_.find(needle) != std::string::npos; });
}

int ReaderStandIn::accepted() const {
  std::lock_guard lock(mutex_);
  return accepted_;
}

int ReaderStandIn::open_connections() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(open_.size());
}

std::string ReaderStandIn::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

void ReaderStandIn::accept_loop() {
  for (;;) {
    // fds[1] is checked first, so shutdown wins even while a connection is waiting. A failed poll,
    // such as one hit by EINTR, is retried.
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) return;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // open_, accepted_ and the new thread are set up under one lock, so a waiter never sees the
    // count before the connection is tracked.
    std::lock_guard lock(mutex_);
    open_.push_back(fd);
    ++accepted_;
    sessions_.emplace_back([this, fd] { serve(fd); });
    changed_.notify_all();
  }
}

// The greeting settings are copied at connect time, so a later set_greeting changes only later
// connections.
void ReaderStandIn::serve(int fd) {
  std::vector<std::string> greeting;
  std::chrono::milliseconds gap;
  bool close_after;
  {
    std::lock_guard lock(mutex_);
    greeting = greeting_;
    gap = gap_;
    close_after = close_after_;
  }
  bool open = true;
  for (const auto& chunk : greeting) {
    // The gap also comes before the first chunk: three chunks 100 ms apart arrive after about 100,
    // 200 and 300 ms.
    if (gap.count() > 0) std::this_thread::sleep_for(gap);
    std::lock_guard lock(mutex_);
    // ending_ is checked under the lock, so the destructor stops any greeting still being sent.
    if (ending_ || !write_all(fd, chunk)) {
      open = false;
      break;
    }
  }
  // A FIN after the last chunk, as a reader that hangs up does; reading goes on so that what the
  // client still sends does not turn the close into a reset.
  if (close_after && open) ::shutdown(fd, SHUT_WR);
  std::string commands;
  char buffer[4096];
  while (open) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    std::lock_guard lock(mutex_);
    received_.append(buffer, static_cast<std::size_t>(n));
    commands.append(buffer, static_cast<std::size_t>(n));
    // Commands end at a CR. With "LO" then "N\rX" received, the second read answers "LON" and
    // keeps "X" for later. Only an exact "LON" gets a reply, and none is sent when lon_reply_ is
    // empty; received_ keeps every raw byte.
    for (std::size_t cr; (cr = commands.find('\r')) != std::string::npos;) {
      const std::string command = commands.substr(0, cr);
      commands.erase(0, cr + 1);
      if (command == "LON" && lon_reply_) write_all(fd, *lon_reply_);
    }
    changed_.notify_all();
  }
  // Removal from open_ and close happen under one lock, so send never writes to a socket number
  // that has been closed or reused.
  std::lock_guard lock(mutex_);
  std::erase(open_, fd);
  ::close(fd);
  changed_.notify_all();
}

// Binds port 0 to get a free port, then closes it, so that nothing listens there when the caller
// connects.
std::uint16_t refused_port() {
  int fd = listening_socket(0, 1);
  const std::uint16_t port = bound_port(fd);
  ::close(fd);
  return port;
}

NeverAcceptingReader::NeverAcceptingReader() {
  // Backlog 0. The four non-blocking connects fill the accept queue, and the 50 ms sleep lets
  // their handshakes finish before a caller connects. The filler sockets stay open until the
  // destructor, so the queue stays full.
  listen_fd_ = listening_socket(0, 0);
  port_ = bound_port(listen_fd_);
  // Linux keeps one more connection than the backlog; once those are queued, further SYNs are
  // dropped and a connect waits for its own time-out.
  for (int i = 0; i < 4; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address = loopback(port_);
    (void)::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    fillers_.push_back(fd);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

NeverAcceptingReader::~NeverAcceptingReader() {
  for (int fd : fillers_) ::close(fd);
  ::close(listen_fd_);
}

}  // namespace bryl::test
