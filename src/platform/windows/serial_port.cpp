#include "platform/serial_port.h"

#include "platform/windows/win32_text.h"

namespace bryl::platform {

namespace {

AppError system_error(DWORD code) {
  return AppError::message(win32_error_text(code));
}

// One write that cannot make progress for this long, plus its bytes' time, has stalled.
constexpr DWORD kWriteStallMs = 1000;

// "COM3" and "\\.\COM3" open the same port; the device form also reaches COM10 and above.
std::wstring device_path(const std::string& name) {
  if (name.rfind("\\\\.\\", 0) == 0) return to_wide(name);
  return L"\\\\.\\" + to_wide(name);
}

class WindowsSerialPort final : public SerialPort {
 public:
  explicit WindowsSerialPort(HANDLE port) : port_(port) {}
  ~WindowsSerialPort() override { CloseHandle(port_); }
  WindowsSerialPort(const WindowsSerialPort&) = delete;
  WindowsSerialPort& operator=(const WindowsSerialPort&) = delete;

  Status discard_buffers() override {
    if (!PurgeComm(port_, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT)) {
      return system_error(GetLastError());
    }
    return ok_status();
  }

  Status write_all(std::string_view bytes) override {
    while (!bytes.empty()) {
      const DWORD chunk = bytes.size() > 65536 ? 65536 : static_cast<DWORD>(bytes.size());
      DWORD written = 0;
      if (!WriteFile(port_, bytes.data(), chunk, &written, nullptr)) {
        return system_error(GetLastError());
      }
      if (written == 0) return system_error(WAIT_TIMEOUT);
      bytes.remove_prefix(written);
    }
    return ok_status();
  }

  Status drain() override {
    if (!FlushFileBuffers(port_)) return system_error(GetLastError());
    return ok_status();
  }

  Result<SerialRead> read_some(char* buffer, std::size_t capacity) override {
    const DWORD wanted = capacity > 65536 ? 65536 : static_cast<DWORD>(capacity);
    DWORD got = 0;
    if (!ReadFile(port_, buffer, wanted, &got, nullptr)) return system_error(GetLastError());
    return SerialRead{got, got == 0};
  }

 private:
  HANDLE port_;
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
  timeouts.WriteTotalTimeoutConstant = kWriteStallMs;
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
  return std::unique_ptr<SerialPort>(std::make_unique<WindowsSerialPort>(port));
}

}  // namespace bryl::platform
