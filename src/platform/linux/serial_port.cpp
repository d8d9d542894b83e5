#include "platform/serial_port.h"
#include "platform/os_error_text.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "platform/linux/serial_termios.h"

namespace bryl::platform {

namespace {

AppError system_error(int errno_value) {
  return AppError::message(os_error_text(errno_value));
}

using Clock = std::chrono::steady_clock;

int millis_until(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// The exclusive flag belongs to the terminal, not to this descriptor: it outlives the close while
// another process holds the line (a pseudo-terminal's other end), and would keep every later
// open by a user who is not root out with EBUSY.
void release_port(int fd) {
  (void)::ioctl(fd, TIOCNXCL);
  ::close(fd);
}

// Between two looks at the output queue while it drains.
constexpr auto kDrainLook = std::chrono::milliseconds(2);

class LinuxSerialPort final : public SerialPort {
 public:
  LinuxSerialPort(int fd, std::string name, const SerialLineSettings& settings)
      : fd_(fd), name_(std::move(name)), settings_(settings) {}
  ~LinuxSerialPort() override { release_port(fd_); }
  LinuxSerialPort(const LinuxSerialPort&) = delete;
  LinuxSerialPort& operator=(const LinuxSerialPort&) = delete;

  Status discard_buffers() override {
    if (::tcflush(fd_, TCIOFLUSH) != 0) return system_error(errno);
    return ok_status();
  }

  Status write_all(std::string_view bytes) override {
    bound_ = serial_write_bound(bytes.size(), settings_.baud_rate);
    deadline_ = Clock::now() + bound_;
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN) return system_error(errno);
      // A line that takes a byte now and then is as stuck as one that takes none.
      if (Clock::now() >= deadline_) return stalled();
      pollfd p{fd_, POLLOUT, 0};
      const int ready = ::poll(&p, 1, millis_until(deadline_));
      if (ready < 0 && errno != EINTR) return system_error(errno);
      if (ready == 0) return stalled();
    }
    return ok_status();
  }

  // tcdrain has no time limit: the output queue is watched against the write's deadline instead.
  Status drain() override {
    for (;;) {
      int queued = 0;
      if (::ioctl(fd_, TIOCOUTQ, &queued) != 0) return system_error(errno);
      if (queued <= 0) return ok_status();
      if (Clock::now() >= deadline_) return stalled();
      std::this_thread::sleep_for(std::min<Clock::duration>(kDrainLook, deadline_ - Clock::now()));
    }
  }

  Result<SerialRead> read_some(char* buffer, std::size_t capacity) override {
    const auto deadline = std::chrono::steady_clock::now() + settings_.read_timeout;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd p{fd_, POLLIN, 0};
      const int ready = ::poll(&p, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return system_error(errno);
      }
      if (ready == 0) return SerialRead{0, true};
      const ssize_t n = ::read(fd_, buffer, capacity);
      if (n >= 0) return SerialRead{static_cast<std::size_t>(n), false};
      if (errno == EINTR) continue;
      if (errno == EAGAIN) return SerialRead{0, false};
      return system_error(errno);
    }
  }

 private:
  // What the line did not send is dropped, so that closing the port does not wait for it.
  AppError stalled() {
    (void)::tcflush(fd_, TCOFLUSH);
    return AppError::message(serial_stall_text(name_, bound_));
  }

  int fd_;
  std::string name_;
  SerialLineSettings settings_;
  std::chrono::milliseconds bound_{0};
  Clock::time_point deadline_ = Clock::now();
};

}  // namespace

Result<std::unique_ptr<SerialPort>> open_serial_device(const std::string& name,
                                                       const SerialLineSettings& settings) {
  // Non-blocking, so that a port without carrier cannot hold up the open.
  const int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return system_error(errno);
  auto fail = [fd](AppError error) -> Result<std::unique_ptr<SerialPort>> {
    release_port(fd);
    return error;
  };
  // Windows refuses a second open of a port; TIOCEXCL alone does not stop root, so the lock
  // makes a port this program holds refuse every further open of its own as well.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    return fail(system_error(errno == EWOULDBLOCK ? EBUSY : errno));
  }
  (void)::ioctl(fd, TIOCEXCL);
  termios current{};
  if (::tcgetattr(fd, &current) != 0) return fail(system_error(errno));
  auto wanted = serial_termios(current, settings);
  if (!wanted.ok()) return fail(std::move(wanted).error());
  if (::tcsetattr(fd, TCSANOW, &*wanted) != 0) return fail(system_error(errno));
  termios actual{};
  if (::tcgetattr(fd, &actual) != 0) return fail(system_error(errno));
  if (auto took = check_line_took(*wanted, actual, settings); !took.ok()) {
    return fail(std::move(took).error());
  }
  return std::unique_ptr<SerialPort>(std::make_unique<LinuxSerialPort>(fd, name, settings));
}

}  // namespace bryl::platform
