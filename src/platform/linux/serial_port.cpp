#include "platform/serial_port.h"
#include "platform/os_error_text.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/serial_termios.h"

namespace bryl::platform {

namespace {

AppError system_error(int errno_value) {
  return AppError::message(os_error_text(errno_value));
}

// One write that cannot make progress for this long has stalled.
constexpr int kWriteStallMs = 1000;

class LinuxSerialPort final : public SerialPort {
 public:
  LinuxSerialPort(int fd, std::chrono::milliseconds read_timeout)
      : fd_(fd), read_timeout_(read_timeout) {}
  ~LinuxSerialPort() override { ::close(fd_); }
  LinuxSerialPort(const LinuxSerialPort&) = delete;
  LinuxSerialPort& operator=(const LinuxSerialPort&) = delete;

  Status discard_buffers() override {
    if (::tcflush(fd_, TCIOFLUSH) != 0) return system_error(errno);
    return ok_status();
  }

  Status write_all(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN) return system_error(errno);
      pollfd p{fd_, POLLOUT, 0};
      const int ready = ::poll(&p, 1, kWriteStallMs);
      if (ready < 0 && errno != EINTR) return system_error(errno);
      if (ready == 0) return system_error(ETIMEDOUT);
    }
    return ok_status();
  }

  Status drain() override {
    while (::tcdrain(fd_) != 0) {
      if (errno != EINTR) return system_error(errno);
    }
    return ok_status();
  }

  Result<SerialRead> read_some(char* buffer, std::size_t capacity) override {
    const auto deadline = std::chrono::steady_clock::now() + read_timeout_;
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
  int fd_;
  std::chrono::milliseconds read_timeout_;
};

}  // namespace

Result<std::unique_ptr<SerialPort>> open_serial_device(const std::string& name,
                                                       const SerialLineSettings& settings) {
  // Non-blocking, so that a port without carrier cannot hold up the open.
  const int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return system_error(errno);
  auto fail = [fd](AppError error) -> Result<std::unique_ptr<SerialPort>> {
    ::close(fd);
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
  return std::unique_ptr<SerialPort>(std::make_unique<LinuxSerialPort>(fd, settings.read_timeout));
}

}  // namespace bryl::platform
