/*
 * Bounds how long a serial write may take and words the failure when it takes longer.
 */
#include "platform/serial_port.h"

namespace bryl::platform {

namespace {
constexpr std::chrono::milliseconds kWriteSlack{1000};
constexpr std::uint64_t kBitsPerByte = 10;
}  // namespace

std::chrono::milliseconds serial_write_bound(std::size_t count, std::uint32_t baud_rate) {
  const std::uint64_t rate = baud_rate == 0 ? 1 : baud_rate;
  // The bound counts ten bits per byte and rounds up: 100 bytes at 9600 baud take 105 ms, so the
  // bound is 1105 ms. A zero rate counts as 1.
  const std::uint64_t line_ms =
      (static_cast<std::uint64_t>(count) * kBitsPerByte * 1000 + rate - 1) / rate;
  return kWriteSlack + std::chrono::milliseconds(line_ms);
}

std::string serial_stall_text(const std::string& port, std::chrono::milliseconds bound) {
  return port + " stopped taking bytes: the frame did not leave within " +
         std::to_string(bound.count()) + " ms";
}

}  // namespace bryl::platform
