// The PLC link over a real serial line: a pseudo-terminal pair with the PLC stand-in on the far
// end. The pair cannot carry 7 data bits or parity on this machine, so the line runs 8N1.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "integration/plc_standin.h"
#include "services/plc/plc_exchange.h"
#include "services/plc/plc_frame_text.h"
#include "services/plc/plc_point_write.h"
#include "services/plc/programming_port.h"
#include "services/plc/serial_link.h"

namespace bryl {
namespace {

using Clock = std::chrono::steady_clock;

// Renders a read as one character per point in read order, '1' for ON and '0' for OFF, so {true,
// false, true} becomes "101". A failed read becomes its error's display text, so one string
// comparison covers both the data and the failure.
std::string bits_text(const Result<std::vector<bool>>& r) {
  if (!r.ok()) return r.error().display();
  std::string s;
  for (bool b : *r) s += b ? '1' : '0';
  return s;
}

// Turns a Status into "ok" or the error's display text, so the fault tables can hold successes and
// errors in a single expected column.
std::string text_of(const Status& s) {
  return s.ok() ? "ok" : s.error().display();
}

// Whole milliseconds elapsed on the steady clock, truncated by duration_cast. The tests compare
// this against a reader's deadline to tell an early stop from a full wait.
long long ms_since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class PlcLinkTest : public ::testing::Test {
 protected:
  void start(PlcProtocol protocol, test::PlcStandInOptions options) {
    standin_ = std::make_unique<test::PlcStandIn>(options);
    ASSERT_EQ(standin_->failure, "");
    config_.port_name = standin_->line();
    config_.baud_rate = 9600;
    config_.data_bits = 8;
    config_.parity = PlcParity::None;
    config_.stop_bits = 1;
    config_.station_number = static_cast<std::uint8_t>(options.station);
    config_.sum_check = options.sum_check;
    config_.use_crlf = options.crlf;
    // Roomy, so that a loaded machine cannot turn a late reply into a fault of the next step.
    config_.timeout_ms = 1500;
    config_.protocol = protocol;
    auto port = open_serial_port(config_, standin_->ports());
    ASSERT_TRUE(port.ok()) << port.error().display();
    port_ = std::move(port).value();
  }
  std::string control(const std::string& command) { return standin_->control(command); }
  std::vector<std::string> requests() {
    std::vector<std::string> out;
    std::istringstream words(control("requests"));
    for (std::string w; words >> w;) out.push_back(w);
    return out;
  }
  // Reads always start at address 0, so read(Input, 8) covers X0 through X7 and each character of
  // bits_text is one point, leftmost first.
  Result<std::vector<bool>> read(PlcPointKind kind, std::uint32_t count) {
    return read_plc_points(*port_, config_, {kind, 0, count});
  }

  std::unique_ptr<test::PlcStandIn> standin_;
  std::unique_ptr<platform::SerialPort> port_;
  PlcConfig config_;
};

struct FaultRow {
  const char* fault;
  const char* operation;  // "read" or "write"
  std::string expected;   // bits, "ok", or the error text
};

TEST_F(PlcLinkTest, ProgrammingPortRoundTrip) {
  start(PlcProtocol::ProgrammingPort, {});
  wake_plc_line(*port_, config_);
  control("set X 0 1");
  control("set X 2 1");
  control("set Y 0 1");
  // With X0 and X2 ON, the eight inputs read "10100000" because the leftmost character is X0.
  EXPECT_EQ(bits_text(read(PlcPointKind::Input, 8)), "10100000");
  EXPECT_EQ(bits_text(read(PlcPointKind::Output, 6)), "100000");
  // The connection test reads the X image again, which is why sent[3] below is identical to
  // sent[1].
  auto tested = test_plc_link(*port_, config_);
  ASSERT_TRUE(tested.ok()) << tested.error().display();
  EXPECT_TRUE(tested->success);
  EXPECT_EQ(tested->message, "Connected on " + standin_->line() +
                                 " [FX2N-14MR] (programming port). X0 X7 raw=0x05 [10100000]. "
                                 "Frame: STX 0 5 ETX 6 8");

  ASSERT_EQ(text_of(write_plc_point(*port_, config_, " y4 ", true)), "ok");
  EXPECT_EQ(control("get Y 4"), "1");
  ASSERT_EQ(text_of(write_plc_point(*port_, config_, "Y4", false)), "ok");
  EXPECT_EQ(control("get Y 4"), "0");
  ASSERT_EQ(text_of(write_plc_point(*port_, config_, "X17", true)), "ok");
  EXPECT_EQ(control("get X 15"), "1");
  const auto sent = requests();
  // The seven requests are the wake, the X read, the Y read, the test's X read, the Y4 ON and OFF
  // forces, and the X17 force.
  ASSERT_EQ(sent.size(), 7u);
  EXPECT_EQ(sent[0], "05") << "the wake is the lone ENQ";
  EXPECT_EQ(sent[1], "0230303038303031033543");
  EXPECT_EQ(sent[3], sent[1]) << "the test reads the X image";
  EXPECT_EQ(sent[4], "023730343035033033");
  EXPECT_EQ(sent[5], "023830343035033034");
  EXPECT_EQ(sent[6], "023730463034033134") << "X17 is force address 040Fh";
  // A name whose number is not a valid point, such as X8, is refused with this exact text.
  EXPECT_EQ(text_of(write_plc_point(*port_, config_, "X8", true)), "Invalid I/O name 'X8'");
}

TEST_F(PlcLinkTest, ProgrammingPortFaults) {
  start(PlcProtocol::ProgrammingPort, {});
  // X1 is ON, so every read that gets through a fault gives "01000000".
  control("set X 1 1");
  const std::string line = standin_->line();
  // Each fault stays armed until the next fault command replaces it. A row whose expected text is
  // bits shows a fault the read gets through, such as a split frame or a bad sum.
  const FaultRow rows[] = {
      {"fault silence", "read",
       "No response from programming port on " + line + ". Use 9600 7E1 and confirm RS422 cable."},
      {"fault silence", "write", "No response forcing Y4 ON on programming port."},
      {"fault split 4 60", "read", "01000000"},
      {"fault bad-sum", "read", "01000000"},
      {"fault nak 06", "read", "PLC NAK on programming port: NAK"},
      {"fault nak 06", "write", "PLC NAK forcing Y4: NAK"},
      {"fault ack", "read",
       "PLC returned ACK only (handshake). Retry Test Connection, or confirm protocol is "
       "Programming Port and serial is 9600 7E1."},
      {"fault ack", "write", "ok"},
      {"fault cut 3", "read", "Response missing ETX"},
      {"fault raw 00414243", "read", "Unexpected programming-port response: \\x00 A B C"},
      {"fault raw 0641", "read", "Unexpected programming-port response: ACK A"},
      {"fault raw 41", "write", "Unexpected force response for Y4: A"},
  };
  for (const auto& row : rows) {
    ASSERT_EQ(control(row.fault), "ok") << row.fault;
    const std::string got = std::string(row.operation) == "read"
                                ? bits_text(read(PlcPointKind::Input, 8))
                                : text_of(write_plc_point(*port_, config_, "Y4", true));
    EXPECT_EQ(got, row.expected) << row.fault << " / " << row.operation;
  }
  // A wake that goes unanswered lets the caller go on.
  control("fault silence");
  wake_plc_line(*port_, config_);
  control("fault none");
  EXPECT_EQ(bits_text(read(PlcPointKind::Input, 8)), "01000000");
}

TEST_F(PlcLinkTest, ComputerLinkRoundTrip) {
  start(PlcProtocol::ComputerLink, {"computer_link", 5, true, true});
  wake_plc_line(*port_, config_);
  control("set X 0 1");
  control("set X 7 1");
  control("set Y 5 1");
  // X0 and X7 are ON, so the first and last characters are '1'.
  EXPECT_EQ(bits_text(read(PlcPointKind::Input, 8)), "10000001");
  // The acknowledgement goes out after the read returns; the stand-in may take a moment.
  std::vector<std::string> sent;
  // Polls up to 250 times at 20 ms, about 5 s in all, until two requests are logged, because the
  // acknowledgement can land after the read has already returned.
  for (int i = 0; i < 250 && (sent = requests()).size() < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // On this protocol the wake sends nothing, so the two requests are the read and the
  // acknowledgement of its reply.
  ASSERT_EQ(sent.size(), 2u) << "no wake on the computer link";
  EXPECT_EQ(sent[1], "06303546460d0a") << "the data reply is acknowledged";
  // Of six outputs only Y5 is ON, so the last character is '1'.
  EXPECT_EQ(bits_text(read(PlcPointKind::Output, 6)), "000001");
  ASSERT_EQ(text_of(write_plc_point(*port_, config_, "Y4", true)), "ok");
  EXPECT_EQ(control("get Y 4"), "1");
  ASSERT_EQ(text_of(write_plc_point(*port_, config_, "Y4", false)), "ok");
  EXPECT_EQ(control("get Y 4"), "0");
  // The latest request is the Y4 OFF write, checked byte for byte.
  sent = requests();
  EXPECT_EQ(sent.back(),
            "05303546464257305930303034303130"
            "3638"
            "0d0a");

  auto tested = test_plc_link(*port_, config_);
  ASSERT_TRUE(tested.ok()) << tested.error().display();
  EXPECT_TRUE(tested->success);
  EXPECT_EQ(tested->message, "Connected on " + standin_->line() +
                                 " [FX2N-14MR] (Computer Link). PLC type code: 5D. Raw: STX 0 5 "
                                 "F F 5 D ETX 6 D CR LF");
  // The connection test adds a type read and its acknowledgement; this is polled like above
  // because the acknowledgement is written late.
  const std::size_t before = sent.size();
  for (int i = 0; i < 250 && (sent = requests()).size() < before + 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(sent.size(), before + 2);
  EXPECT_EQ(sent[before], "053035464650433042340d0a") << "the type read PC";
  EXPECT_EQ(sent[before + 1], "06303546460d0a") << "the type code is acknowledged";
}

TEST_F(PlcLinkTest, ComputerLinkFaults) {
  start(PlcProtocol::ComputerLink, {"computer_link"});
  // X3 is ON, so reads that get through a fault give "00010000", including replies that are split,
  // carry a bad sum or come from another station.
  control("set X 3 1");
  const std::string line = standin_->line();
  const FaultRow rows[] = {
      {"fault silence", "read", "No response reading X0000 from " + line},
      {"fault silence", "write", "No response writing Y0004 on Computer Link."},
      {"fault split 5 40", "read", "00010000"},
      {"fault bad-sum", "read", "00010000"},
      {"fault other-station", "read", "00010000"},
      {"fault nak 06", "read", "PLC NAK while reading X0000: error code 06 (NAK 0 0 F F 0 6)"},
      {"fault nak 07", "write", "PLC NAK writing Y0004: error code 07 (NAK 0 0 F F 0 7)"},
      {"fault ack", "read", "Got ACK only switch Protocol to Programming Port (CPU RS422)."},
      {"fault raw 0641", "read", "Unexpected response reading X0000: ACK A"},
      {"fault raw 023030464631303103", "read",
       "Incomplete bit data for X0000: got 3 of 8 points (101)"},
      {"fault raw 0230300330", "read", "Response too short"},
      {"fault cut 6", "read", "Response missing ETX"},
      {"fault raw 15", "write", "PLC NAK writing Y0004: NAK"},
      {"fault raw 0241", "write", "Unexpected write response for Y0004: STX A"},
  };
  for (const auto& row : rows) {
    ASSERT_EQ(control(row.fault), "ok") << row.fault;
    const std::string got = std::string(row.operation) == "read"
                                ? bits_text(read(PlcPointKind::Input, 8))
                                : text_of(write_plc_point(*port_, config_, "Y4", true));
    EXPECT_EQ(got, row.expected) << row.fault << " / " << row.operation;
  }
}

TEST_F(PlcLinkTest, ComputerLinkReplyWithoutSumOrCrLfEndsAtTheDeadline) {
  // Station 0 with no sum check and no CR/LF, so the reply carries nothing after it that lets the
  // reader stop early. It still returns the bits, but only after the full 1500 ms timeout_ms.
  start(PlcProtocol::ComputerLink, {"computer_link", 0, false, false});
  control("set X 0 1");
  const auto t0 = Clock::now();
  EXPECT_EQ(bits_text(read(PlcPointKind::Input, 8)), "10000000");
  EXPECT_GE(ms_since(t0), static_cast<long long>(config_.timeout_ms));
}

TEST_F(PlcLinkTest, ModbusRoundTrip) {
  // Modbus RTU at station 1. X15 falls outside the 8-point read but shows as the last character of
  // the 16-point read, and Y9 is the tenth character of the output read.
  start(PlcProtocol::ModbusRtu, {"modbus_rtu", 1});
  wake_plc_line(*port_, config_);
  control("set X 0 1");
  control("set X 15 1");
  control("set Y 9 1");
  EXPECT_EQ(bits_text(read(PlcPointKind::Input, 8)), "10000000");
  EXPECT_EQ(bits_text(read(PlcPointKind::Input, 16)), "1000000000000001");
  EXPECT_EQ(bits_text(read(PlcPointKind::Output, 16)), "0000000001000000");
  ASSERT_EQ(text_of(write_plc_point(*port_, config_, "Y4", true)), "ok");
  EXPECT_EQ(control("get Y 4"), "1");
  ASSERT_EQ(text_of(write_plc_point(*port_, config_, "Y4", false)), "ok");
  EXPECT_EQ(control("get Y 4"), "0");
  const auto sent = requests();
  // Five requests: the wake sends no frame, so they are three reads and two coil writes.
  ASSERT_EQ(sent.size(), 5u) << "no wake on Modbus RTU";
  EXPECT_EQ(sent[0], "010140000008280c");
  EXPECT_EQ(sent[2], "0101480000102a66");
  EXPECT_EQ(sent[3], "01054804ff00da5b");
  EXPECT_EQ(sent[4], "0105480400009bab");

  // A XINJE speaks Modbus RTU whatever its protocol says; station 0 means 1.
  PlcConfig xinje = config_;
  xinje.brand = PlcBrand::XinjeMitsubishi;
  xinje.protocol = PlcProtocol::ProgrammingPort;
  xinje.station_number = 0;
  ASSERT_EQ(text_of(write_plc_point(*port_, xinje, "Y17", true)), "ok");
  EXPECT_EQ(control("get Y 15"), "1");
  auto tested = test_plc_link(*port_, xinje);
  ASSERT_TRUE(tested.ok()) << tested.error().display();
  EXPECT_EQ(tested->message, "Connected on " + standin_->line() +
                                 " [XINJE (Mitsubishi)] via Modbus RTU (RS232/USB-XC). Station 1, "
                                 "X0 X7=[10000000].");
  // The connection test's reply shows only X0 to X7, yet its request reads all 16 inputs.
  EXPECT_EQ(requests().back(), "0101400000102806") << "the test reads all 16 inputs";
}

TEST_F(PlcLinkTest, ModbusFaults) {
  start(PlcProtocol::ModbusRtu, {"modbus_rtu", 1});
  // X6 is ON, so reads that get through a fault give "00000010".
  control("set X 6 1");
  const std::string line = standin_->line();
  const FaultRow rows[] = {
      {"fault silence", "read",
       "No Modbus response on " + line +
           ". USB-XC is RS232 use 19200 8E1, station 1, protocol Modbus RTU. Close XCPPro if it "
           "holds the COM port."},
      {"fault silence", "write", "No Modbus response writing coil 0x4804 on " + line + "."},
      {"fault split 3 40", "read", "00000010"},
      {"fault exception 2", "read",
       "Modbus exception from station 1: code 2 (\\x01 \\x81 STX \\xC1 \\x91)"},
      {"fault exception 4", "write", "Modbus exception writing coil: code 4"},
      {"fault bad-sum", "read",
       "Modbus CRC mismatch (got 8750, expect 7850): \\x01 \\x01 \\x01 @ P \\x87"},
      {"fault other-station", "read", ""},
      {"fault ack", "read", "Incomplete Modbus response (got 1 bytes, need 6): ACK"},
      {"fault ack", "write", "ok"},
      {"fault cut 5", "read",
       "Incomplete Modbus response (got 5 bytes, need 6): \\x01 \\x01 \\x01 @ P"},
  };
  for (const auto& row : rows) {
    ASSERT_EQ(control(row.fault), "ok") << row.fault;
    const std::string got = std::string(row.operation) == "read"
                                ? bits_text(read(PlcPointKind::Input, 8))
                                : text_of(write_plc_point(*port_, config_, "Y4", true));
    // A row with an empty expected text checks only the start of the message. For the
    // other-station reply, only its leading bytes are fixed by this test.
    if (row.expected.empty()) {
      EXPECT_EQ(got.rfind("Unexpected Modbus header: STX \\x01 \\x01 @ ", 0), 0u) << got;
    } else {
      EXPECT_EQ(got, row.expected) << row.fault << " / " << row.operation;
    }
  }
}

// Sends one programming-port read frame and then calls the low-level readers directly. This pins
// when a reply counts as complete and when the reader instead waits out its whole deadline.
TEST_F(PlcLinkTest, CompletionRules) {
  start(PlcProtocol::ProgrammingPort, {});
  const std::string request = programming_port_read_frame(0x0080, 1);
  // Arms the fault, sends the frame and times only the read. It returns the reply as text, or ""
  // if the read failed, together with the elapsed milliseconds.
  auto reply_to = [&](const char* fault, auto read) {
    control(fault);
    EXPECT_TRUE(send_frame(*port_, request).ok());
    const auto t0 = Clock::now();
    auto reply = read();
    EXPECT_TRUE(reply.ok()) << fault;
    return std::make_pair(reply.ok() ? frame_to_text(*reply) : "", ms_since(t0));
  };
  // A 10 s deadline paired with a check under 5000 ms proves the reader stopped early rather than
  // at the deadline. The 600 ms deadlines paired with at-least checks prove it waited.
  const std::uint64_t long_wait = 10000;
  auto plc = [&](std::uint64_t ms) {
    // ms is captured by value because each closure outlives the call of plc that made it. port_ is
    // reached through the captured this.
    return [&, ms] { return read_plc_response(*port_, ms, 514); };
  };

  auto [ack, ack_ms] = reply_to("fault raw 06", plc(long_wait));
  EXPECT_EQ(ack, "ACK");
  EXPECT_LT(ack_ms, 5000) << "a lone ACK ends the read at once";

  auto [nak, nak_ms] = reply_to("fault raw 15", plc(long_wait));
  EXPECT_EQ(nak, "NAK");
  EXPECT_LT(nak_ms, 5000);

  auto [frame, frame_ms] = reply_to("fault split 3 80", plc(long_wait));
  EXPECT_EQ(frame, "STX 0 0 ETX 6 3");
  EXPECT_LT(frame_ms, 5000) << "a frame with its two sum characters is complete";

  // STX, one data character, ETX and a single sum character make a frame one sum character short,
  // so the reader waits to the deadline.
  auto [one_sum, one_sum_ms] = reply_to("fault raw 02310335", plc(600));
  EXPECT_EQ(one_sum, "STX 1 ETX 5") << "one sum character short: read to the deadline";
  EXPECT_GE(one_sum_ms, 600);

  // Three plain bytes with no frame markers wait to the deadline, while the four plain bytes in
  // the next case end the read at once.
  auto [plain, plain_ms] = reply_to("fault raw 414243", plc(600));
  EXPECT_EQ(plain, "A B C");
  EXPECT_GE(plain_ms, 600);

  auto [four, four_ms] = reply_to("fault raw 41424344", plc(long_wait));
  EXPECT_EQ(four, "A B C D");
  EXPECT_LT(four_ms, 5000);

  auto [silent, silent_ms] = reply_to("fault silence", plc(500));
  EXPECT_EQ(silent, "") << "silence is no error";
  EXPECT_GE(silent_ms, 500);

  auto modbus = [&](std::uint64_t ms, std::size_t n) {
    // n is the length of a normal reply. A normal reply ends at n bytes, while an exception reply
    // ends at its fifth byte.
    return [&, ms, n] { return read_modbus_response(*port_, ms, n, 256); };
  };
  auto [exception, exception_ms] = reply_to("fault raw 018102c191", modbus(long_wait, 6));
  EXPECT_EQ(exception, "\\x01 \\x81 STX \\xC1 \\x91");
  EXPECT_LT(exception_ms, 5000) << "an exception reply ends at its fifth byte";

  auto [whole, whole_ms] = reply_to("fault raw 0101018191e8", modbus(long_wait, 6));
  EXPECT_EQ(whole, "\\x01 \\x01 \\x01 \\x81 \\x91 \\xE8");
  EXPECT_LT(whole_ms, 5000);

  // Five bytes of a normal reply, one short of 6, wait to the deadline.
  auto [short_one, short_ms] = reply_to("fault raw 0101018100", modbus(600, 6));
  EXPECT_EQ(short_one, "\\x01 \\x01 \\x01 \\x81 \\x00");
  EXPECT_GE(short_ms, 600);

  // Last, since its reply is left unread.
  auto [none, none_ms] = reply_to("fault raw 06", plc(0));
  EXPECT_EQ(none, "") << "a deadline of 0 reads nothing";
  EXPECT_LT(none_ms, 200);
}

TEST_F(PlcLinkTest, SecondOpenOfAHeldPortIsRefused) {
  start(PlcProtocol::ProgrammingPort, {});
  // The first port is still open, so the second open fails with the busy error and the guidance
  // text.
  auto second = open_serial_port(config_, standin_->ports());
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(),
            AppError::message("Failed to open " + standin_->line() +
                              ": Device or resource busy (os error 16). Ensure the port is free "
                              "and the adapter is connected (on Linux, add your user to the "
                              "dialout group)."));
  // Closing the first handle frees the line, and the same open then succeeds.
  port_.reset();
  auto again = open_serial_port(config_, standin_->ports());
  EXPECT_TRUE(again.ok()) << again.error().display();
}

TEST_F(PlcLinkTest, SevenDataBitsAreRefusedByThisMachinesPseudoTerminals) {
  start(PlcProtocol::ProgrammingPort, {});
  // The fixture's port is closed first, so the only possible reason for a refusal is the 7E1
  // setting.
  port_.reset();
  PlcConfig seven = config_;
  seven.data_bits = 7;
  seven.parity = PlcParity::Even;
  // Whether the driver says so or silently keeps 8N1, the open is refused.
  for (std::uint32_t baud : {9600u, 19200u}) {
    seven.baud_rate = baud;
    auto opened = open_serial_port(seven, standin_->ports());
    if (opened.ok()) GTEST_SKIP() << "this machine's pseudo-terminals take 7E1";
    EXPECT_EQ(opened.error().display().rfind("Failed to open " + standin_->line() + ": ", 0), 0u)
        << opened.error().display();
  }
}

}  // namespace
}  // namespace bryl
