// The serial layer over a pseudo-terminal pair that the windows suite maps as two COM ports.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <optional>

#include "platform/program_path.h"
#include "platform/serial_port.h"
#include "platform/serial_probe.h"

namespace bryl {
namespace {

using namespace std::chrono_literals;

struct PortPair {
  std::string a, b;
};

// Returns nullopt unless both variables are set.
std::optional<PortPair> mapped_pair() {
  auto a = platform::env_bytes("BRYL_WINE_SERIAL_A");
  auto b = platform::env_bytes("BRYL_WINE_SERIAL_B");
  if (!a || !b) return std::nullopt;
  return PortPair{*a, *b};
}

// Wine opens a device a second time although the first open shares nothing; Windows refuses.
bool under_wine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// Reads up to 64 bytes at a time and stops at count bytes, after 50 reads, or on a failed read. It
// returns whatever it got, possibly too little, so a shortfall shows up in the comparison instead
// of a hang. With a 300 ms read timeout, 50 reads bound the wait at about 15 s.
std::string read_exactly(platform::SerialPort& port, std::size_t count) {
  std::string got;
  char buffer[64];
  for (int reads = 0; got.size() < count && reads < 50; ++reads) {
    auto read = port.read_some(buffer, sizeof buffer);
    if (!read.ok()) break;
    got.append(buffer, read.value().count);
  }
  return got;
}

TEST(WindowsSerial, BytesCrossTheLineAndAnIdleReadTimesOut) {
  const auto pair = mapped_pair();
  if (!pair)
    GTEST_SKIP() << "expected: no serial port pair is mapped here (the windows suite maps one)";
  // Both ends are opened with the same settings: 19200 baud, even parity, 7 data bits.
  platform::SerialLineSettings line;
  line.baud_rate = 19200;
  line.parity = platform::SerialParity::Even;
  line.data_bits = 7;
  line.read_timeout = 300ms;
  auto a = platform::open_serial_device(pair->a, line);
  ASSERT_TRUE(a.ok()) << a.error().display();
  auto b = platform::open_serial_device(pair->b, line);
  ASSERT_TRUE(b.ok()) << b.error().display();

  ASSERT_TRUE(a.value()
                  ->write_all("\x05"
                              "00FFBR")
                  .ok());
  // The drain comes before the read, so the bytes have left the sending side.
  ASSERT_TRUE(a.value()->drain().ok());
  EXPECT_EQ(read_exactly(*b.value(), 7),
            "\x05"
            "00FFBR");

  char buffer[8];
  const auto started = std::chrono::steady_clock::now();
  auto idle = b.value()->read_some(buffer, sizeof buffer);
  ASSERT_TRUE(idle.ok()) << idle.error().display();
  EXPECT_TRUE(idle.value().timed_out);
  EXPECT_EQ(idle.value().count, 0u);
  // The 250 ms check sits below the 300 ms set, so the idle read must have waited for its bound
  // instead of returning at once.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 250ms);

  // What was waiting is dropped by the discard.
  ASSERT_TRUE(a.value()->write_all("stale").ok());
  ASSERT_TRUE(a.value()->drain().ok());
  // The pause gives the stale bytes time to reach b's input before the discard. Otherwise they
  // could arrive after it, and the next read would see them.
  Sleep(200);
  ASSERT_TRUE(b.value()->discard_buffers().ok());
  auto after = b.value()->read_some(buffer, sizeof buffer);
  ASSERT_TRUE(after.ok());
  EXPECT_EQ(after.value().count, 0u);
}

// Nobody reads the far end, so the pair fills and the near end stops taking bytes: the write
// fails within its bound with a text naming the port. Once the far end reads again, the port
// opened afresh sends as before.
TEST(WindowsSerial, ALineThatStopsTakingBytesFailsWithinTheWriteBound) {
  const auto pair = mapped_pair();
  if (!pair)
    GTEST_SKIP() << "expected: no serial port pair is mapped here (the windows suite maps one)";
  platform::SerialLineSettings line;
  line.baud_rate = 115200;
  line.read_timeout = 300ms;
  auto b = platform::open_serial_device(pair->b, line);
  ASSERT_TRUE(b.ok()) << b.error().display();
  auto a = platform::open_serial_device(pair->a, line);
  ASSERT_TRUE(a.ok()) << a.error().display();
  // The loop writes up to 400 chunks of 4096 bytes, 1,638,400 bytes in all, and stops at the first
  // failed write or drain.
  const std::string chunk(4096, 'x');
  Status sent = ok_status();
  for (int i = 0; i < 400 && sent.ok(); ++i) {
    sent = a.value()->write_all(chunk);
    if (sent.ok()) sent = a.value()->drain();
  }
  ASSERT_FALSE(sent.ok()) << "the line never filled";
  // The error text must equal the stall text for port a, with the bound computed from the chunk
  // size and the 115200 baud rate.
  EXPECT_EQ(
      sent.error().display(),
      platform::serial_stall_text(pair->a, platform::serial_write_bound(chunk.size(), 115200)));

  a.value().reset();
  char buffer[4096];
  // b is read until three reads in a row return nothing, each waiting up to 300 ms, which empties
  // the pair before a is opened again.
  for (int quiet = 0; quiet < 3;) {
    auto read = b.value()->read_some(buffer, sizeof buffer);
    ASSERT_TRUE(read.ok()) << read.error().display();
    quiet = read.value().count == 0 ? quiet + 1 : 0;
  }
  auto again = platform::open_serial_device(pair->a, line);
  ASSERT_TRUE(again.ok()) << again.error().display();
  ASSERT_TRUE(again.value()
                  ->write_all("\x05"
                              "00FFBR")
                  .ok());
  ASSERT_TRUE(again.value()->drain().ok());
  EXPECT_EQ(read_exactly(*b.value(), 7),
            "\x05"
            "00FFBR");
}

// Six data bits are refused with an exact text, and three stop bits are refused too. The port
// still opens afterwards, so a refused open leaves it free. A missing COM250 fails with the
// system's text, and an empty name does not open.
TEST(WindowsSerial, BadSettingsAndMissingPortsAreRefused) {
  const auto pair = mapped_pair();
  if (!pair) {
    GTEST_SKIP() << "expected: no serial port pair is mapped here (the windows suite maps one)";
  }
  platform::SerialLineSettings line;
  line.data_bits = 6;
  auto six = platform::open_serial_device(pair->b, line);
  ASSERT_FALSE(six.ok());
  EXPECT_EQ(six.error().display(), "unsupported data bits 6");
  line.data_bits = 8;
  line.stop_bits = 3;
  EXPECT_FALSE(platform::open_serial_device(pair->b, line).ok());
  EXPECT_TRUE(platform::serial_port_opens(pair->b));
  auto missing = platform::open_serial_device("COM250", {});
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().display().find("os error"), std::string::npos);
  EXPECT_FALSE(platform::serial_port_opens("COM250"));
  EXPECT_FALSE(platform::serial_port_opens(""));
}

TEST(WindowsSerial, AHeldPortRefusesASecondOpen) {
  const auto pair = mapped_pair();
  if (!pair) {
    GTEST_SKIP() << "expected: no serial port pair is mapped here (the windows suite maps one)";
  }
  if (under_wine()) {
    GTEST_SKIP() << "expected: wine does not refuse a second open of a serial device";
  }
  auto held = platform::open_serial_device(pair->a, {});
  ASSERT_TRUE(held.ok()) << held.error().display();
  // While held is open, both a second open and the probe must fail on the same port.
  EXPECT_FALSE(platform::open_serial_device(pair->a, {}).ok());
  EXPECT_FALSE(platform::serial_port_opens(pair->a));
}

TEST(WindowsSerial, ThePortListAnswers) {
  // Wine has no Ports class devices; the list must still answer, not fail.
  auto ports = platform::system_serial_ports().list();
  ASSERT_TRUE(ports.ok()) << ports.error().display();
  // rfind with position 0 checks for a prefix, so every listed name must start with COM; an empty
  // list also passes.
  for (const auto& port : ports.value()) EXPECT_EQ(port.name.rfind("COM", 0), 0u);
}

}  // namespace
}  // namespace bryl
