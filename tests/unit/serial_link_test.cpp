/*
 * Tests for the serial link to the PLC: port-name normalizing, listing through a
 * SerialPortEnumerator, presence checks, the checks run before a port is opened, building termios
 * flags, and behaviour on real pseudo-terminals. ListedPorts is a fake enumerator that returns a
 * fixed list or a set failure and counts its calls, so tests can prove when the list was never
 * read. PtyPair opens a pseudo-terminal whose far end plays the PLC or a stalled peer. Those tests
 * check that write stalls fail within serial_write_bound, that exclusive use ends with the port,
 * and that an endless reply is cut off by size.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/linux/serial_termios.h"
#include "services/plc/plc_exchange.h"
#include "services/plc/serial_link.h"
#include "support/test_support.h"

namespace bryl {
namespace {

using platform::SerialPortKind;
using platform::SerialPortListing;

// Fake enumerator: list() is const, so the call counter is mutable; once failure is set, every
// call returns that text as an AppError message.
class ListedPorts : public platform::SerialPortEnumerator {
 public:
  explicit ListedPorts(std::vector<SerialPortListing> ports) : ports_(std::move(ports)) {}
  Result<std::vector<SerialPortListing>> list() const override {
    ++calls;
    if (failure) return AppError::message(*failure);
    return ports_;
  }
  std::optional<std::string> failure;
  mutable int calls = 0;

 private:
  std::vector<SerialPortListing> ports_;
};

// Rows show the rules: blanks are trimmed, "/dtty/" becomes "/dev/", case is kept, and a trailing
// parenthesised part is removed, with or without a space before it. A name that is only a
// parenthesised part stays, a /dev path ends at its first space, and length is not limited.
TEST(SerialLink, NormalizePortName) {
  struct Row {
    std::string in;
    std::string out;
  } rows[] = {
      {"  COM3 (USB-SERIAL CH340)  ", "COM3"},
      {"com4", "com4"},
      {"/dtty/ttyUSB0", "/dev/ttyUSB0"},
      {"/dev/ttyACM0 (Arduino)", "/dev/ttyACM0"},
      {"USB Serial Device (COM5)", "USB Serial Device"},
      {"(COM5)", "(COM5)"},
      {"/dev/", "/dev/"},
      {"/dtty/", "/dev/"},
      {"   \t ", ""},
      {"", ""},
      {"COM10", "COM10"},
      {"CO", "CO"},
      {"Com7(x)", "Com7"},
      {"/dev/serial/by-id/usb-FTDI_x-if00 (FTDI)", "/dev/serial/by-id/usb-FTDI_x-if00"},
      {"/dev/tty USB0", "/dev/tty"},
      {"/dev/ (x)", "/dev/"},
      {"My port (a) (b)", "My port"},
      {"\xC2\xA0"
       "COM9\xE2\x80\x83",
       "COM9"},
      {std::string(300, 'x'), std::string(300, 'x')},
      {"COM" + std::string(297, '9'), "COM" + std::string(297, '9')},
  };
  for (const auto& row : rows) EXPECT_EQ(normalize_port_name(row.in), row.out) << row.in;
}

// Names sort as plain strings, so COM10 comes before COM2, and the sort is stable for equal names.
// The description joins maker and product with " - " or uses whichever is present; empty strings
// count as absent. Otherwise it falls back to a text by kind of port.
TEST(SerialLink, PortListSortedWithDescriptions) {
  ListedPorts ports({
      {"COM3", SerialPortKind::Usb, "FTDI", "USB Serial Port (COM7)"},
      {"COM10", SerialPortKind::Usb, std::nullopt, "CH340"},
      {"COM1", SerialPortKind::Pci, std::nullopt, std::nullopt},
      {"COM2", SerialPortKind::Usb, "", ""},
      {"COM4", SerialPortKind::Bluetooth, std::nullopt, std::nullopt},
      {"COM5", SerialPortKind::Other, std::nullopt, std::nullopt},
      {"COM6", SerialPortKind::Usb, "Prolific", std::nullopt},
      {"COM10", SerialPortKind::Other, std::nullopt, std::nullopt},
  });
  auto list = list_serial_ports(ports);
  ASSERT_TRUE(list.ok());
  std::vector<std::string> shown;
  for (const auto& p : *list) shown.push_back(p.name + "|" + p.description);
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "COM1|PCI serial",
                       "COM10|CH340",
                       "COM10|Serial port",  // equal names keep the listed order
                       "COM2|USB serial",
                       "COM3|FTDI - USB Serial Port (COM7)",
                       "COM4|Bluetooth serial",
                       "COM5|Serial port",
                       "COM6|Prolific",
                   }));
  // A failing enumerator's error is passed through unchanged.
  ports.failure = "udev went away";
  auto failed = list_serial_ports(ports);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), AppError::message("udev went away"));
}

// Uses the real system list; an empty list passes, but any port listed must be a /dev node outside
// /dev/pts and have a description.
TEST(SerialLink, SystemListNamesDeviceNodesOnly) {
  auto listed = list_serial_ports();
  ASSERT_TRUE(listed.ok()) << listed.error().display();
  for (const auto& port : *listed) {
    EXPECT_EQ(port.name.rfind("/dev/", 0), 0u) << port.name;
    EXPECT_EQ(port.name.find("/dev/pts/"), std::string::npos) << "pseudo-terminals are no ports";
    EXPECT_FALSE(port.description.empty());
  }
}

TEST(SerialLink, PresenceIsExactAndAFailingListIsLogged) {
  test::TempDir dir;
  // The program file makes its folder the log folder, so log_error.txt can be read from dir.
  test::write_file(dir / "bryl", "");
  test::ScopedEnv appimage("APPIMAGE", (dir / "bryl").string());
  ListedPorts ports({{"COM3", SerialPortKind::Usb, {}, {}}});
  // The name asked for is normalized before the lookup, but the comparison is exact, so "com3"
  // does not match COM3.
  EXPECT_TRUE(port_is_present(" COM3 (USB) ", ports));
  EXPECT_FALSE(port_is_present("com3", ports));
  ports.calls = 0;
  EXPECT_FALSE(port_is_present("  ", ports));
  EXPECT_EQ(ports.calls, 0) << "an empty name is not looked up";
  // A failing list counts as absent and leaves a line in the error log.
  ports.failure = "no udev";
  EXPECT_FALSE(port_is_present("COM3", ports));
  EXPECT_NE(test::read_file(dir / "log_error.txt").find("] PLC port list failed: no udev\n"),
            std::string::npos);
}

// Checks run in order: data bits, stop bits, an empty port name, presence in the list, and only
// then the open. 9 and 6 data bits and 0 stop bits are refused, while 7 data bits with 2 stop bits
// get as far as the empty name. COM3 is listed but has no device node, so the open itself fails
// with the system error.
TEST(SerialLink, OpenChecksInOrderBeforeTouchingThePort) {
  ListedPorts ports({{"COM3", SerialPortKind::Usb, {}, {}}});
  PlcConfig c;
  c.port_name = "COM3";
  c.baud_rate = 9600;
  c.data_bits = 8;
  c.stop_bits = 1;
  struct Row {
    std::string port;
    std::uint8_t data_bits;
    std::uint8_t stop_bits;
    std::string error;
  } rows[] = {
      {"", 9, 3, "Unsupported data bits"},
      {"", 6, 1, "Unsupported data bits"},
      {"", 8, 0, "Unsupported stop bits"},
      {"  ", 7, 2, "COM port is required"},
      {"com3", 8, 1,
       "Serial port com3 is not connected. Plug in the USB adapter, confirm it appears in "
       "Settings \u2192 PLC, then Save."},
      {"COM3", 8, 1,
       "Failed to open COM3: No such file or directory (os error 2). Ensure the port is free and "
       "the adapter is connected (on Linux, add your user to the dialout group)."},
  };
  for (const auto& row : rows) {
    PlcConfig copy = c;
    copy.port_name = row.port;
    copy.data_bits = row.data_bits;
    copy.stop_bits = row.stop_bits;
    ports.calls = 0;
    auto opened = open_serial_port(copy, ports);
    ASSERT_FALSE(opened.ok()) << row.error;
    EXPECT_EQ(opened.error(), AppError::message(row.error));
    // Only rows with an empty name can prove the list was never read; the others reach the
    // presence check.
    if (row.port.empty()) {
      EXPECT_EQ(ports.calls, 0);
    }
  }
}

TEST(SerialTermios, FlagsFollowTheSettings) {
  using platform::SerialParity;
  // The base turns on input translation, flow control, output processing, echo, canonical mode and
  // CS5, and every one of these must be gone in the result.
  termios base{};
  base.c_iflag = ICRNL | IXON | ISTRIP;
  base.c_oflag = OPOST;
  base.c_lflag = ECHO | ICANON | ISIG;
  base.c_cflag = CRTSCTS | CS5;
  base.c_cc[VMIN] = 1;
  struct Row {
    platform::SerialLineSettings settings;
    tcflag_t cflag_set;
    tcflag_t cflag_clear;
    speed_t speed;
  } rows[] = {
      {{9600, 7, SerialParity::Even, 1}, CS7 | PARENB, PARODD | CSTOPB | CRTSCTS, B9600},
      {{19200, 8, SerialParity::Even, 1}, CS8 | PARENB, PARODD | CSTOPB, B19200},
      {{115200, 8, SerialParity::None, 2}, CS8 | CSTOPB, PARENB | PARODD, B115200},
      {{38400, 7, SerialParity::Odd, 2}, CS7 | PARENB | PARODD | CSTOPB, 0, B38400},
  };
  for (const auto& row : rows) {
    auto t = platform::serial_termios(base, row.settings);
    ASSERT_TRUE(t.ok()) << row.settings.baud_rate;
    // CSIZE is a field of several bits, and CS7's bits are part of CS8's on Linux, so the size is
    // compared as a whole. The other bits are then tested one by one.
    EXPECT_EQ(t->c_cflag & CSIZE, row.cflag_set & CSIZE);
    EXPECT_EQ(t->c_cflag & (row.cflag_set & ~CSIZE), row.cflag_set & ~CSIZE);
    EXPECT_EQ(t->c_cflag & row.cflag_clear, 0u);
    EXPECT_EQ(t->c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
    EXPECT_EQ(t->c_iflag & (ICRNL | IXON | ISTRIP | IXOFF), 0u) << "raw bytes, no flow control";
    EXPECT_EQ((t->c_iflag & INPCK) != 0, row.settings.parity != SerialParity::None);
    EXPECT_EQ(t->c_oflag & OPOST, 0u);
    EXPECT_EQ(t->c_lflag & (ECHO | ICANON | ISIG), 0u);
    // With VMIN and VTIME both 0, reads return at once with whatever is waiting.
    EXPECT_EQ(t->c_cc[VMIN], 0);
    EXPECT_EQ(t->c_cc[VTIME], 0);
    EXPECT_EQ(cfgetospeed(&*t), row.speed);
    EXPECT_EQ(cfgetispeed(&*t), row.speed);
  }
  // Rates outside the known set are refused, as are data bits other than 7 or 8 and stop bits
  // other than 1 or 2; each error names the value.
  struct Bad {
    platform::SerialLineSettings settings;
    const char* error;
  } bad[] = {
      {{0, 8, SerialParity::None, 1}, "unsupported baud rate 0"},
      {{12345, 8, SerialParity::None, 1}, "unsupported baud rate 12345"},
      {{9600, 6, SerialParity::None, 1}, "unsupported data bits 6"},
      {{9600, 9, SerialParity::None, 1}, "unsupported data bits 9"},
      {{9600, 8, SerialParity::None, 3}, "unsupported stop bits 3"},
  };
  for (const auto& row : bad) {
    auto t = platform::serial_termios(base, row.settings);
    ASSERT_FALSE(t.ok()) << row.error;
    EXPECT_EQ(t.error(), AppError::message(row.error));
  }
}

TEST(SerialTermios, ALineThatKeepsOtherSettingsIsRefused) {
  const platform::SerialLineSettings settings{9600, 7, platform::SerialParity::Even, 1};
  auto wanted = platform::serial_termios(termios{}, settings);
  ASSERT_TRUE(wanted.ok());
  // check_line_took compares the termios asked for with what the port reports afterwards.
  EXPECT_TRUE(platform::check_line_took(*wanted, *wanted, settings).ok());
  // What a pseudo-terminal here does with 7E1 at a new speed: the speed only.
  termios kept = *wanted;
  // The same speed with CS8 and no parity stands in for a port that took only the speed.
  kept.c_cflag = (kept.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  auto refused = platform::check_line_took(*wanted, kept, settings);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            AppError::message("the port does not take 9600 bit/s, 7 data bits, even parity, 1 "
                              "stop bit"));
  termios slow = *wanted;
  cfsetospeed(&slow, B4800);
  const platform::SerialLineSettings two{9600, 8, platform::SerialParity::None, 2};
  // The text is built from the settings passed in, not from the termios compared: it says 8N2
  // though wanted holds 7E1.
  EXPECT_EQ(platform::check_line_took(*wanted, slow, two).error(),
            AppError::message("the port does not take 9600 bit/s, 8 data bits, no parity, 2 stop "
                              "bits"));
}

// A pseudo-terminal pair: the port end for the program, the far end for the test.
struct PtyPair {
  // openpty gives the master first, so far is the master and near the slave, whose path is what
  // the program opens.
  int far = -1;
  int near = -1;  // held open, so the far end keeps working while the port is reopened
  std::string name;
  PtyPair() {
    char path[128] = {};
    // On failure name stays empty, which each test asserts against before going on.
    if (::openpty(&far, &near, path, nullptr, nullptr) != 0) return;
    name = path;
    ::fcntl(far, F_SETFL, ::fcntl(far, F_GETFL) | O_NONBLOCK);
  }
  ~PtyPair() {
    if (far >= 0) ::close(far);
    if (near >= 0) ::close(near);
  }
  // Everything waiting at the far end, reading until the line stays quiet for `quiet`.
  std::string read_all(int quiet_ms = 200) const {
    std::string got;
    char buffer[4096];
    for (;;) {
      pollfd p{far, POLLIN, 0};
      if (::poll(&p, 1, quiet_ms) <= 0) return got;
      const ssize_t n = ::read(far, buffer, sizeof buffer);
      if (n <= 0) return got;
      got.append(buffer, static_cast<std::size_t>(n));
    }
  }
};

// The far end stops reading, or reads a little now and then: either way the write side fills,
// and the exchange fails within its bound with a text naming the port. Once the far end reads
// again, a port opened afresh exchanges as before.
TEST(SerialLink, ALineThatStopsTakingBytesFailsWithinTheWriteBound) {
  enum class FarEnd { StopsReading, Trickles };
  for (const FarEnd far_end : {FarEnd::StopsReading, FarEnd::Trickles}) {
    SCOPED_TRACE(far_end == FarEnd::StopsReading ? "stops reading" : "trickles");
    PtyPair pair;
    ASSERT_FALSE(pair.name.empty());
    platform::SerialLineSettings line;
    // The stall text names the bound that serial_write_bound works out from the frame size and
    // this rate.
    line.baud_rate = 4000000;
    // Far more than a pseudo-terminal holds.
    const std::string frame(1 << 20, 'x');
    const auto bound = platform::serial_write_bound(frame.size(), line.baud_rate);
    auto port = platform::open_serial_device(pair.name, line);
    ASSERT_TRUE(port.ok()) << port.error().display();

    // In the trickle run the reader takes 64 bytes every 20 ms, so the write side stays nearly
    // full but never quite stops.
    std::atomic<bool> trickle{far_end == FarEnd::Trickles};
    std::thread reader([&] {
      char buffer[64];
      while (trickle) {
        (void)::read(pair.far, buffer, sizeof buffer);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    // Depending on where the stall hits, it surfaces in the write or in the flush, and both texts
    // are accepted.
    const Status sent = send_frame(**port, frame);
    trickle = false;
    reader.join();
    ASSERT_FALSE(sent.ok());
    const std::string text = sent.error().display();
    EXPECT_TRUE(text == "Serial write failed: " + platform::serial_stall_text(pair.name, bound) ||
                text == "Serial flush failed: " + platform::serial_stall_text(pair.name, bound))
        << text;

    // Closing the port and draining the far end keep leftovers out of the check on the reopened
    // port.
    port->reset();
    (void)pair.read_all();
    auto reopened = platform::open_serial_device(pair.name, line);
    ASSERT_TRUE(reopened.ok()) << reopened.error().display();
    ASSERT_TRUE(send_frame(**reopened,
                           "\x05"
                           "00FFBR")
                    .ok());
    EXPECT_EQ(pair.read_all(),
              "\x05"
              "00FFBR");
    // The far end answers with one byte, and read_plc_response must return it within 1000 ms.
    ASSERT_EQ(::write(pair.far, "\x06", 1), 1);
    auto reply = read_plc_response(**reopened, 1000, 514);
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ(*reply, "\x06");
  }
}

// Exclusive use ends with the port: a user who is not root can open the line again at once, though
// the other end of the line is still held.
TEST(SerialLink, AClosedPortLeavesTheLineOpenToOthers) {
  PtyPair pair;
  ASSERT_FALSE(pair.name.empty());
  platform::SerialLineSettings line;
  auto port = platform::open_serial_device(pair.name, line);
  ASSERT_TRUE(port.ok()) << port.error().display();
  int exclusive = 0;
  // The flag is read through near, the slave end, which stays open after the port object is gone.
  ASSERT_EQ(::ioctl(pair.near, TIOCGEXCL, &exclusive), 0);
  EXPECT_NE(exclusive, 0) << "held ports are exclusive";
  port->reset();
  ASSERT_EQ(::ioctl(pair.near, TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0);

  // A port refused after its exclusive flag was set leaves none behind either.
  line.data_bits = 7;
  line.parity = platform::SerialParity::Even;
  (void)platform::open_serial_device(pair.name, line);
  ASSERT_EQ(::ioctl(pair.near, TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0);
}

// A peer that answers with STX and then sends bytes for ever, never an ETX: the read fails with
// its own text once the reply outgrows the longest one the protocol sends, long before its
// deadline.
TEST(SerialLink, AReplyThatNeverEndsFailsPastTheLongestTheProtocolSends) {
  struct Row {
    PlcProtocol protocol;
    const char* text;
  } rows[] = {
      {PlcProtocol::ProgrammingPort,
       "PLC reply too long: more than 578 bytes without an end (the longest reply is 514 bytes)"},
      {PlcProtocol::ComputerLink,
       "PLC reply too long: more than 329 bytes without an end (the longest reply is 265 bytes)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    PtyPair pair;
    ASSERT_FALSE(pair.name.empty());
    platform::SerialLineSettings line;
    line.baud_rate = 115200;
    auto port = platform::open_serial_device(pair.name, line);
    ASSERT_TRUE(port.ok()) << port.error().display();
    PlcConfig config;
    config.port_name = pair.name;
    config.protocol = row.protocol;
    // A 20 s timeout means only the size limit can end the read within the test.
    config.timeout_ms = 20000;

    std::atomic<bool> flooding{true};
    std::thread peer([&] {
      pollfd request{pair.far, POLLIN, 0};
      // The peer waits for the request and drains it, then sends STX followed by zeros without end
      // and never an ETX.
      if (::poll(&request, 1, 20000) <= 0) return;
      (void)pair.read_all(50);
      std::string flood = "\x02" + std::string(4095, '0');
      while (flooding) {
        if (::write(pair.far, flood.data(), flood.size()) > 0) {
          flood.assign(4096, '0');
        } else {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      }
    });
    auto read = read_plc_points(**port, config, {PlcPointKind::Input, 0, 8});
    flooding = false;
    peer.join();
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().display(), row.text);
  }

  // The longest reply, with stray bytes behind it in its last read, still passes.
  PtyPair pair;
  ASSERT_FALSE(pair.name.empty());
  auto port = platform::open_serial_device(pair.name, {});
  ASSERT_TRUE(port.ok()) << port.error().display();
  // 1 + 510 + 1 + 2 = 514 bytes, the longest reply. With 63 stray bytes the read holds 577 bytes,
  // one short of the 578 limit.
  const std::string longest = "\x02" + std::string(510, '0') + "\x03" + "00";
  const std::string sent = longest + std::string(63, 'z');
  ASSERT_EQ(::write(pair.far, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
  auto reply = read_plc_response(**port, 10000, longest.size());
  ASSERT_TRUE(reply.ok()) << reply.error().display();
  EXPECT_EQ(reply->substr(0, longest.size()), longest);
}

}  // namespace
}  // namespace bryl
