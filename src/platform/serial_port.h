// Serial ports: the machine's port list and an open port that reads within a bounded wait.
// Every error carries the system's or the enumeration's own text as an AppError::Message.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.h"

namespace bryl::platform {

enum class SerialPortKind { Usb, Pci, Bluetooth, Other };

struct SerialPortListing {
  std::string name;
  SerialPortKind kind = SerialPortKind::Other;
  std::optional<std::string> manufacturer;  // USB only
  std::optional<std::string> product;       // USB only
  bool operator==(const SerialPortListing&) const = default;
};

// The ports of the machine. Injectable, since ports such as pseudo-terminals are not listed.
class SerialPortEnumerator {
 public:
  virtual ~SerialPortEnumerator() = default;
  virtual Result<std::vector<SerialPortListing>> list() const = 0;
};

// The ports the system itself knows of.
const SerialPortEnumerator& system_serial_ports();

enum class SerialParity { None, Even, Odd };

struct SerialLineSettings {
  std::uint32_t baud_rate = 9600;
  std::uint8_t data_bits = 8;
  SerialParity parity = SerialParity::None;
  std::uint8_t stop_bits = 1;
  // Bounds every single read call.
  std::chrono::milliseconds read_timeout{200};
};

struct SerialRead {
  std::size_t count = 0;   // bytes placed in the buffer
  bool timed_out = false;  // the wait ended without a byte
};

// How long a write and the drain after it may take together: a second, plus the bytes' own time
// on the line (about 10 bits each).
std::chrono::milliseconds serial_write_bound(std::size_t count, std::uint32_t baud_rate);
// The failure of a write or drain past that bound.
std::string serial_stall_text(const std::string& port, std::chrono::milliseconds bound);

// An open port, held by one owner and closed when destroyed.
class SerialPort {
 public:
  virtual ~SerialPort() = default;
  // Drops what is waiting in both directions.
  virtual Status discard_buffers() = 0;
  // Starts the write bound. A line that stops taking bytes fails with `serial_stall_text`, and
  // what it did not send is dropped, so that closing the port cannot wait for it.
  virtual Status write_all(std::string_view bytes) = 0;
  // Returns once everything written has left, within what remains of the last write's bound.
  virtual Status drain() = 0;
  // Waits at most the port's read time-out for the first byte.
  virtual Result<SerialRead> read_some(char* buffer, std::size_t capacity) = 0;
};

// Opens `name` with no flow control; a port this program already holds is refused.
Result<std::unique_ptr<SerialPort>> open_serial_device(const std::string& name,
                                                       const SerialLineSettings& settings);

}  // namespace bryl::platform
