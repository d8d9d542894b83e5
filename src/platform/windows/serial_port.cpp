#include "platform/serial_port.h"

#include <chrono>
#include <string>

#include "platform/windows/win32_text.h"

namespace bryl::platform {

namespace {

AppError system_error(DWORD code) {
  return AppError::message(win32_error_text(code));
}

// The write time-outs give each WriteFile the whole write bound (serial_write_bound).
constexpr DWORD kWriteSlackMs = 1000;

// "COM3" and "\\.\COM3" open the same port; the device form also reaches COM10 and above.
std::wstring device_path(const std::string& name) {
  if (name.rfind("\\\\.\\", 0) == 0) return to_wide(name);
  return L"\\\\.\\" + to_wide(name);
}

using Clock = std::chrono::steady_clock;

// Between two looks at the output queue while it drains.
constexpr DWORD kDrainLookMs = 2;

bool is_timeout(DWORD code) {
  return code == ERROR_SEM_TIMEOUT || code == WAIT_TIMEOUT || code == ERROR_TIMEOUT ||
         code == ERROR_COUNTER_TIMEOUT;
}

class WindowsSerialPort final : public SerialPort {
 public:
  WindowsSerialPort(HANDLE port, std::string name, std::uint32_t baud_rate)
      : port_(port), name_(std::move(name)), baud_rate_(baud_rate) {}
  ~WindowsSerialPort() override { CloseHandle(port_); }
  WindowsSerialPort(const WindowsSerialPort&) = delete;
  WindowsSerialPort& operator=(const WindowsSerialPort&) = delete;

  Status discard_buffers() override {
    if (!PurgeComm(port_, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT)) {
      return system_error(GetLastError());
    }
    return ok_status();
  }

  // Each WriteFile ends by the port's write time-outs; a short write is a line that stopped.
  Status write_all(std::string_view bytes) override {
    bound_ = serial_write_bound(bytes.size(), baud_rate_);
    deadline_ = Clock::now() + bound_;
    while (!bytes.empty()) {
      const DWORD chunk = bytes.size() > 65536 ? 65536 : static_cast<DWORD>(bytes.size());
      DWORD written = 0;
      if (!WriteFile(port_, bytes.data(), chunk, &written, nullptr)) {
        const DWORD code = GetLastError();
        if (is_timeout(code)) return stalled();
        return system_error(code);
      }
      bytes.remove_prefix(written);
      if (written < chunk || (!bytes.empty() && Clock::now() >= deadline_)) return stalled();
    }
    return ok_status();
  }

  // FlushFileBuffers has no time limit: the output queue is watched against the write's
  // deadline instead.
  Status drain() override {
    for (;;) {
      DWORD errors = 0;
      COMSTAT status{};
      if (!ClearCommError(port_, &errors, &status)) return system_error(GetLastError());
      if (status.cbOutQue == 0) return ok_status();
      if (Clock::now() >= deadline_) return stalled();
      Sleep(kDrainLookMs);
    }
  }

  Result<SerialRead> read_some(char* buffer, std::size_t capacity) override {
    const DWORD wanted = capacity > 65536 ? 65536 : static_cast<DWORD>(capacity);
    DWORD got = 0;
    if (!ReadFile(port_, buffer, wanted, &got, nullptr)) return system_error(GetLastError());
    return SerialRead{got, got == 0};
  }

 private:
  // What the line did not send is dropped, so that closing the port does not wait for it.
  AppError stalled() {
    (void)PurgeComm(port_, PURGE_TXABORT | PURGE_TXCLEAR);
    return AppError::message(serial_stall_text(name_, bound_));
  }

  HANDLE port_;
  std::string name_;
  std::uint32_t baud_rate_;
  std::chrono::milliseconds bound_{0};
  Clock::time_point deadline_ = Clock::now();
};

Status line_settings(HANDLE port, const SerialLineSettings& settings) {
  if (settings.baud_rate == 0) {
    return AppError::message("unsupported baud rate " + std::to_string(settings.baud_rate));
  }
  if (settings.data_bits != 7 && settings.data_bits != 8) {
    return AppError::message("unsupported data bits " + std::to_string(settings.data_bits));
  }
  if (settings.stop_bits != 1 && settings.stop_bits != 2) {
    return AppError::message("unsupported stop bits " + std::to_string(settings.stop_bits));
  }
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(port, &dcb)) return system_error(GetLastError());
  dcb.BaudRate = settings.baud_rate;
  dcb.ByteSize = settings.data_bits;
  dcb.StopBits = settings.stop_bits == 2 ? TWOSTOPBITS : ONESTOPBIT;
  dcb.Parity = settings.parity == SerialParity::Even  ? EVENPARITY
               : settings.parity == SerialParity::Odd ? ODDPARITY
                                                      : NOPARITY;
  dcb.fParity = settings.parity != SerialParity::None;
  dcb.fBinary = TRUE;
  // No flow control of any kind, and nothing dropped or replaced on the way in.
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fAbortOnError = FALSE;
  if (!SetCommState(port, &dcb)) {
    return AppError::message("the port does not take " + std::to_string(settings.baud_rate) +
                             " bit/s: " + win32_error_text(GetLastError()));
  }
  // A read returns at once with what has arrived, else waits up to the read time-out for the
  // first byte; the documented form of "first byte or time-out".
  const auto read_ms = settings.read_timeout.count();
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
  timeouts.ReadTotalTimeoutConstant =
      read_ms <= 0 ? 1 : (read_ms >= MAXDWORD ? MAXDWORD - 1 : static_cast<DWORD>(read_ms));
  // Each byte takes about 10 bits on the line.
  timeouts.WriteTotalTimeoutMultiplier = 10000 / settings.baud_rate + 1;
  timeouts.WriteTotalTimeoutConstant = kWriteSlackMs;
  if (!SetCommTimeouts(port, &timeouts)) return system_error(GetLastError());
  return ok_status();
}

}  // namespace

Result<std::unique_ptr<SerialPort>> open_serial_device(const std::string& name,
                                                       const SerialLineSettings& settings) {
  if (name.empty()) return system_error(ERROR_FILE_NOT_FOUND);
  // No sharing: Windows itself refuses every further open of a port held here.
  HANDLE port = CreateFileW(device_path(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (port == INVALID_HANDLE_VALUE) return system_error(GetLastError());
  if (Status set = line_settings(port, settings); !set.ok()) {
    CloseHandle(port);
    return std::move(set).error();
  }
  return std::unique_ptr<SerialPort>(
      std::make_unique<WindowsSerialPort>(port, name, settings.baud_rate));
}

}  // namespace bryl::platform
