/*
 * Pins down the three serial PLC protocols (programming port, computer link, Modbus RTU) byte for
 * byte and word for word: the request frames each backend builds, the sum check and CRC, how point
 * names become positions and addresses, and how each judge turns a raw reply into bits, bytes or a
 * displayed error. Requests come from plc_protocol_backend with a COM3, 9600 7E1 config from
 * config_for. The small helpers turn every outcome into one string: the frame in hex, "refused: "
 * plus the error, or "ok". Each test is then a table of rows compared against expected strings,
 * with the row's reply or label streamed as failure context.
 */
#include <gtest/gtest.h>

#include "services/plc/computer_link.h"
#include "services/plc/modbus_rtu.h"
#include "services/plc/plc_frame_text.h"
#include "services/plc/plc_points.h"
#include "services/plc/programming_port.h"
#include "support/hex_bytes.h"

namespace bryl {
namespace {

using test::hex_bytes;
using test::to_hex;

// station defaults to 0. The Modbus tests show that station 0 is sent as Modbus address 1, so the
// expected texts still say "station 1".
PlcConfig config_for(PlcProtocol protocol, std::uint8_t station = 0) {
  PlcConfig c;
  c.port_name = "COM3";
  c.baud_rate = 9600;
  c.data_bits = 7;
  c.parity = PlcParity::Even;
  c.stop_bits = 1;
  c.station_number = station;
  c.sum_check = true;
  c.timeout_ms = 1500;
  c.protocol = protocol;
  return c;
}

// A name that does not parse records a test failure but returns a default PlcPoint, so the calling
// row still runs and reports its own mismatch.
PlcPoint point(const char* name) {
  auto p = plc_point(name);
  EXPECT_TRUE(p.ok()) << name;
  return p.ok() ? *p : PlcPoint{};
}

// Station is passed as 0 explicitly, so the computer-link force frames carry the same "30 30"
// station digits as the computer_link_write_frame rows.
std::string force_bytes(PlcProtocol protocol, const char* name, bool on) {
  auto request =
      plc_protocol_backend(protocol).force_request(config_for(protocol, 0), point(name), on);
  return request.ok() ? request->bytes : "refused: " + request.error().display();
}

std::string read_bytes(PlcProtocol protocol, PlcPointKind kind, std::uint64_t first,
                       std::uint32_t count) {
  auto request =
      plc_protocol_backend(protocol).read_request(config_for(protocol), {kind, first, count});
  return request.ok() ? request->bytes : "refused: " + request.error().display();
}

// The backend is chosen from the whole config, not just the protocol. The XINJE row shows a
// programming-port config with that brand producing the 16-coil Modbus read.
std::string test_bytes(PlcProtocol protocol, PlcBrand brand = PlcBrand::Fx2n14mr) {
  PlcConfig config = config_for(protocol);
  config.brand = brand;
  auto request = plc_protocol_backend(config).test_request(config);
  return request.ok() ? request->bytes : "refused: " + request.error().display();
}

// Collapses success to "ok", so a row's expected text is either "ok" or the exact displayed error.
std::string error_of(const Status& s) {
  return s.ok() ? "ok" : s.error().display();
}
template <class T>
std::string error_of(const Result<T>& r) {
  return r.ok() ? "ok" : r.error().display();
}

// The first bit is the leftmost character, so the byte 05h read as eight points prints as
// "10100000".
std::string bits_text(const std::vector<bool>& bits) {
  std::string s;
  for (bool b : bits) s += b ? '1' : '0';
  return s;
}

TEST(PlcFrames, EveryRequestFrameByteForByte) {
  using P = PlcProtocol;
  using K = PlcPointKind;
  // Three variants of the computer-link config: station 5 with wait 3 and CR LF, no sum check, and
  // a wait of 16 with station 10. This lets the rows show each field's effect on the frame.
  PlcConfig cl = config_for(P::ComputerLink);
  PlcConfig cl_5_3 = cl;
  cl_5_3.station_number = 5;
  cl_5_3.message_wait = 3;
  cl_5_3.use_crlf = true;
  PlcConfig cl_bare = cl;
  cl_bare.sum_check = false;
  PlcConfig cl_wait = cl;
  cl_wait.message_wait = 16;
  cl_wait.station_number = 10;
  struct Row {
    const char* what;
    std::string sent;
    const char* expected;
  } rows[] = {
      // programming port
      {"read X image", programming_port_read_frame(0x0080, 1), "02 30 30 30 38 30 30 31 03 35 43"},
      {"read Y image", programming_port_read_frame(0x00A0, 1), "02 30 30 30 41 30 30 31 03 36 35"},
      {"force Y4 ON", programming_port_force_frame(0x0504, true), "02 37 30 34 30 35 03 30 33"},
      {"force Y4 OFF", programming_port_force_frame(0x0504, false), "02 38 30 34 30 35 03 30 34"},
      {"force X0 ON", programming_port_force_frame(0x0400, true), "02 37 30 30 30 34 03 46 45"},
      {"points X0-X7", read_bytes(P::ProgrammingPort, K::Input, 0, 8),
       "02 30 30 30 38 30 30 31 03 35 43"},
      {"points Y0-Y5", read_bytes(P::ProgrammingPort, K::Output, 0, 6),
       "02 30 30 30 41 30 30 31 03 36 35"},
      // computer link
      {"BR X0000 8", computer_link_read_frame(cl, "X0000", 8),
       "05 30 30 46 46 42 52 30 58 30 30 30 30 30 38 33 30"},
      {"BR Y0000 6", computer_link_read_frame(cl, "Y0000", 6),
       "05 30 30 46 46 42 52 30 59 30 30 30 30 30 36 32 46"},
      {"BR X0007 1", computer_link_read_frame(cl, "X0007", 1),
       "05 30 30 46 46 42 52 30 58 30 30 30 37 30 31 33 30"},
      {"trigger X7 as a span", read_bytes(P::ComputerLink, K::Input, 7, 1),
       "05 30 30 46 46 42 52 30 58 30 30 30 37 30 31 33 30"},
      {"BW Y0004 ON", computer_link_write_frame(cl, "Y0004", true),
       "05 30 30 46 46 42 57 30 59 30 30 30 34 30 31 31 36 34"},
      {"BW Y0004 OFF", computer_link_write_frame(cl, "Y0004", false),
       "05 30 30 46 46 42 57 30 59 30 30 30 34 30 31 30 36 33"},
      {"PC type read", computer_link_type_frame(cl), "05 30 30 46 46 50 43 30 41 46"},
      {"PC type read, station 5, wait 3, CR LF", computer_link_type_frame(cl_5_3),
       "05 30 35 46 46 50 43 33 42 37 0D 0A"},
      {"ACK frame", computer_link_ack_frame(false, 0), "06 30 30 46 46"},
      {"ACK frame with CR LF", computer_link_ack_frame(true, 5), "06 30 35 46 46 0D 0A"},
      {"station 5, wait 3, CR LF", computer_link_read_frame(cl_5_3, "X0000", 8),
       "05 30 35 46 46 42 52 33 58 30 30 30 30 30 38 33 38 0D 0A"},
      {"no sum, no CR LF", computer_link_read_frame(cl_bare, "X0000", 8),
       "05 30 30 46 46 42 52 30 58 30 30 30 30 30 38"},
      {"wait 16 sent as F, station 10 as 0A", computer_link_body_head(cl_wait, "BR"),
       "30 41 46 46 42 52 46"},
      // Modbus RTU, station 1
      {"8 input coils", modbus_read_coils_frame(1, 0x4000, 8), "01 01 40 00 00 08 28 0C"},
      {"16 input coils", modbus_read_coils_frame(1, 0x4000, 16), "01 01 40 00 00 10 28 06"},
      {"6 output coils", modbus_read_coils_frame(1, 0x4800, 6), "01 01 48 00 00 06 AB A8"},
      {"16 output coils", modbus_read_coils_frame(1, 0x4800, 16), "01 01 48 00 00 10 2A 66"},
      {"trigger X7", modbus_read_coils_frame(1, 0x4007, 1), "01 01 40 07 00 01 59 CB"},
      {"trigger X7 as a span", read_bytes(P::ModbusRtu, K::Input, 7, 1), "01 01 40 07 00 01 59 CB"},
      {"write Y4 ON", modbus_write_coil_frame(1, 0x4804, true), "01 05 48 04 FF 00 DA 5B"},
      {"write Y4 OFF", modbus_write_coil_frame(1, 0x4804, false), "01 05 48 04 00 00 9B AB"},
      // the point write, Y4 ON and OFF in each protocol
      {"point Y4 ON, programming port", force_bytes(P::ProgrammingPort, "Y4", true),
       "02 37 30 34 30 35 03 30 33"},
      {"point Y4 ON, computer link", force_bytes(P::ComputerLink, "Y4", true),
       "05 30 30 46 46 42 57 30 59 30 30 30 34 30 31 31 36 34"},
      {"point Y4 ON, Modbus", force_bytes(P::ModbusRtu, "Y4", true), "01 05 48 04 FF 00 DA 5B"},
      {"point Y4 OFF, programming port", force_bytes(P::ProgrammingPort, "y4", false),
       "02 38 30 34 30 35 03 30 34"},
      {"point Y4 OFF, computer link", force_bytes(P::ComputerLink, " Y4 ", false),
       "05 30 30 46 46 42 57 30 59 30 30 30 34 30 31 30 36 33"},
      {"point Y4 OFF, Modbus", force_bytes(P::ModbusRtu, "Y4", false), "01 05 48 04 00 00 9B AB"},
      // the connection test's request in each protocol
      {"test, programming port", test_bytes(P::ProgrammingPort),
       "02 30 30 30 38 30 30 31 03 35 43"},
      {"test, computer link", test_bytes(P::ComputerLink), "05 30 30 46 46 50 43 30 41 46"},
      {"test, Modbus", test_bytes(P::ModbusRtu), "01 01 40 00 00 08 28 0C"},
      {"test, XINJE", test_bytes(P::ProgrammingPort, PlcBrand::XinjeMitsubishi),
       "01 01 40 00 00 10 28 06"},
  };
  // EXPECT rather than ASSERT, so every mismatching row is reported in one run and labelled by its
  // what text.
  for (const auto& row : rows) EXPECT_EQ(to_hex(row.sent), row.expected) << row.what;
}

// The wake request is a single byte. Its wait was 800 ms with a 1500 ms setting and stayed at 300
// ms with a 300 ms setting, so a shorter setting is kept.
TEST(PlcFrames, OnlyTheProgrammingPortIsWokenAndWithAShortWait) {
  const PlcConfig pp = config_for(PlcProtocol::ProgrammingPort);
  auto wake = plc_protocol_backend(pp).wake_request(pp);
  ASSERT_TRUE(wake);
  EXPECT_EQ(to_hex(wake->bytes), "05");
  EXPECT_EQ(wake->timeout_ms, 800u) << "not the settings' 1500 ms";
  PlcConfig quick = pp;
  quick.timeout_ms = 300;
  EXPECT_EQ(plc_protocol_backend(quick).wake_request(quick)->timeout_ms, 300u);
  PlcConfig xinje = pp;
  xinje.brand = PlcBrand::XinjeMitsubishi;
  for (const PlcConfig& config :
       {config_for(PlcProtocol::ComputerLink), config_for(PlcProtocol::ModbusRtu), xinje}) {
    // Computer link, Modbus and a programming-port config with the XINJE brand all get no wake
    // request. The brand check therefore wins over the protocol.
    EXPECT_FALSE(plc_protocol_backend(config).wake_request(config));
  }
}

TEST(PlcFrames, SumsAndCrc) {
  // The eight bytes summed here are the body of the X image read frame, and "5C" is the pair of
  // characters that ends that frame in EveryRequestFrameByteForByte.
  EXPECT_EQ(ascii_sum_check(hex_bytes("30 30 30 38 30 30 31 03")), "5C");
  // 0x4B37 is the standard Modbus CRC-16 check value for the ASCII string "123456789".
  EXPECT_EQ(modbus_crc16("123456789"), 0x4B37);
  // The CRC 0x0C28 is sent low byte first, which is why the 8 input coils frame ends "28 0C".
  EXPECT_EQ(modbus_crc16(hex_bytes("01 01 40 00 00 08")), 0x0C28);
  EXPECT_EQ(modbus_crc16(hex_bytes("01 01 01 81")), 0xE891);
  EXPECT_EQ(modbus_crc16(hex_bytes("01 81 02")), 0x91C1);
}

// XINJE point names count in octal-style digits, so X10 follows X7 and the sixteen outputs end at
// Y17 with Y10 at index 8.
TEST(PlcPoints, NamesAndAddressesOfBothBrands) {
  const auto fx = plc_io_points(PlcBrand::Fx2n14mr);
  EXPECT_EQ(fx.inputs, (std::vector<std::string>{"X0", "X1", "X2", "X3", "X4", "X5", "X6", "X7"}));
  EXPECT_EQ(fx.outputs, (std::vector<std::string>{"Y0", "Y1", "Y2", "Y3", "Y4", "Y5"}));
  const auto xinje = plc_io_points(PlcBrand::XinjeMitsubishi);
  const std::vector<std::string> x16 = {"X0",  "X1",  "X2",  "X3",  "X4",  "X5",  "X6",  "X7",
                                        "X10", "X11", "X12", "X13", "X14", "X15", "X16", "X17"};
  EXPECT_EQ(xinje.inputs, x16);
  ASSERT_EQ(xinje.outputs.size(), 16u);
  EXPECT_EQ(xinje.outputs[7], "Y7");
  EXPECT_EQ(xinje.outputs[8], "Y10");
  EXPECT_EQ(xinje.outputs[15], "Y17");
  EXPECT_EQ(plc_brand_display_name(PlcBrand::Fx2n14mr), "FX2N-14MR");
  EXPECT_EQ(plc_brand_display_name(PlcBrand::XinjeMitsubishi), "XINJE (Mitsubishi)");

  // One point, three numbers: X17 is force address 040Fh, device X0017 and coil 400Fh.
  const PlcPoint x17 = point("X17");
  // X17 is position 15. The programming-port force address is 0x0400 + 15 = 0x040F, and the Modbus
  // coil is 0x4000 + 15 = 0x400F.
  EXPECT_EQ(*programming_port_force_address(x17), 0x040F);
  EXPECT_EQ(*computer_link_device(x17), "X0017");
  EXPECT_EQ(*modbus_coil_address(x17.kind, x17.position), 0x400F);
  // Leading zeros and a plus sign do not change the position, so X07 and X+7 both give device
  // X0007.
  EXPECT_EQ(*computer_link_device(point("X07")), "X0007");
  EXPECT_EQ(*computer_link_device(point("X+7")), "X0007");
  // The image address holds eight points per byte: positions 0 to 7 share 0x0080, position 8 moves
  // to 0x0081, and outputs start at 0x00A0.
  EXPECT_EQ(*programming_port_image_address(PlcPointKind::Input, 7), 0x0080);
  EXPECT_EQ(*programming_port_image_address(PlcPointKind::Input, 8), 0x0081);
  EXPECT_EQ(*programming_port_image_address(PlcPointKind::Output, 5), 0x00A0);
  EXPECT_EQ(*modbus_coil_address(PlcPointKind::Input, 8), 0x4008);  // XINJE trigger X10
}

// Position is the number's tens times 8 plus its last digit. For example, X100 gives 10 * 8 + 0 =
// 80, X77 gives 7 * 8 + 7 = 63, and the largest 64-bit number gives 1844674407370955161 * 8 + 5.
TEST(PlcPoints, ParseIoPoint) {
  struct Row {
    const char* name;
    std::uint64_t position;
  } good[] = {{"X0", 0},    {"X7", 7},   {"X10", 8},
              {"X17", 15},  {"Y5", 5},   {"X77", 63},
              {"X100", 80}, {"X07", 7},  {"X+7", 7},
              {" x10 ", 8}, {"Y17", 15}, {"X18446744073709551615", 14757395258967641293u}};
  for (const auto& row : good) {
    auto p = parse_io_point(row.name);
    ASSERT_TRUE(p.ok()) << row.name;
    EXPECT_EQ(*p, row.position) << row.name;
  }
  // A last digit of 8 or 9, a missing number, a minus sign, a doubled plus, an inner space or
  // trailing letters are all refused. So is a number past the 64-bit maximum. The error quotes the
  // input exactly as given, spaces included.
  for (const char* bad : {"X8", "X19", "X", "Z1", "X-7", "", "X+", "x 7", "X18446744073709551616",
                          " x8 ", "X7a", "++X7"}) {
    EXPECT_EQ(error_of(parse_io_point(bad)), "Invalid I/O name '" + std::string(bad) + "'");
  }
}

// A point past a protocol's reach is refused, not truncated to a lower address. The highest
// accepted point for each protocol is listed next to the first one refused.
TEST(PlcPoints, PointsBeyondAProtocolsReachAreRefusedNotCut) {
  using P = PlcProtocol;
  struct Row {
    P protocol;
    const char* name;
    const char* error;
  } rows[] = {
      {P::ProgrammingPort, "X317", nullptr},
      {P::ProgrammingPort, "X320",
       "I/O point X320 is out of range for the programming port (highest point X317)."},
      {P::ProgrammingPort, "Y400",
       "I/O point Y400 is out of range for the programming port (highest point Y317)."},
      {P::ComputerLink, "X9997", nullptr},
      {P::ComputerLink, "X10000",
       "I/O point X10000 is out of range for the computer link (highest point X9997)."},
      {P::ComputerLink, "X65537", "Invalid I/O name 'X65537'"},
      {P::ComputerLink, "y70000", "Invalid I/O name 'Y70000'"},
      {P::ModbusRtu, "X2557", nullptr},
      {P::ModbusRtu, "X2560",
       "I/O point X2560 is out of range for Modbus RTU (highest point X2557)."},
      {P::ModbusRtu, "Y81920",
       "I/O point Y81920 is out of range for Modbus RTU (highest point Y2557)."},
  };
  for (const auto& row : rows) {
    const std::string sent = force_bytes(row.protocol, row.name, true);
    if (row.error) {
      EXPECT_EQ(sent, std::string("refused: ") + row.error) << row.name;
    } else {
      EXPECT_EQ(sent.rfind("refused", 0), std::string::npos) << row.name << ": " << sent;
    }
  }
  // Eight points from position 250 end at 257, which the refusal names as X321 (32 * 8 + 1).
  EXPECT_EQ(read_bytes(P::ProgrammingPort, PlcPointKind::Input, 250, 8),
            "refused: I/O point X321 is out of range for the programming port (highest point "
            "X317).");
  // 255 points pass the batch limit and 256 do not.
  EXPECT_EQ(read_bytes(P::ComputerLink, PlcPointKind::Input, 0, 256),
            "refused: A batch read on the computer link takes at most 255 points, not 256.");
}

TEST(PlcFrames, FrameText) {
  // Control bytes print by name, printable ASCII prints as itself, and every other byte, 0x7F
  // included, prints as a \x escape. Tokens are joined by single spaces, so the space byte shows
  // as three spaces in a row.
  EXPECT_EQ(frame_to_text(hex_bytes("02 03 05 06 0A 0D 15")), "STX ETX ENQ ACK LF CR NAK");
  EXPECT_EQ(frame_to_text(hex_bytes("30 41 20 00 81 7E 7F")), "0 A   \\x00 \\x81 ~ \\x7F");
  EXPECT_EQ(frame_to_text(""), "");
  EXPECT_EQ(frame_tokens(hex_bytes("02 41")), (std::vector<std::string>{"STX", "A"}));
  // With NAK and at least six more bytes, the last two characters become the error code and the
  // whole frame follows in parentheses. With fewer bytes, only the tokens are given.
  EXPECT_EQ(nak_error_text(hex_bytes("15 30 30 46 46 30 36")), "error code 06 (NAK 0 0 F F 0 6)");
  EXPECT_EQ(nak_error_text(hex_bytes("15")), "NAK");
  EXPECT_EQ(nak_error_text(hex_bytes("15 30 30 46 46 30")), "NAK 0 0 F F 0");
  // A byte that is not valid UTF-8 in the code position comes out as U+FFFD, whose UTF-8 encoding
  // is EF BF BD. The token list still shows it as \xFF.
  EXPECT_EQ(nak_error_text(hex_bytes("15 30 30 46 46 FF 36")),
            "error code \xEF\xBF\xBD"
            "6 (NAK 0 0 F F \\xFF 6)");
}

TEST(PlcJudges, ProgrammingPortRead) {
  struct Row {
    const char* reply;
    std::uint8_t count;
    const char* result;  // decoded bytes in hex, or the error
  } rows[] = {
      {"", 1, "No response from programming port on COM3. Use 9600 7E1 and confirm RS422 cable."},
      {"02 30 35", 1, "Response missing ETX"},
      {"02 30 35 03 36 38", 1, "05"},
      {"02 30 35 03 30 30", 1, "05"},  // a wrong sum is accepted
      {"02 30 61 03 39 31", 1, "0A"},
      {"02 30 20 35 2C 03 30 30", 1, "05"},
      {"02 35 03 33 38", 1, "Odd-length hex data: 5"},
      {"02 30 31 30 32 03 43 36", 1, "01 02"},
      {"02 03 30 33", 1, "Incomplete data: expected 1 byte(s), got 0 ()"},
      {"02 30 35 03 36 38", 2, "Incomplete data: expected 2 byte(s), got 1 (05)"},
      {"06", 1,
       "PLC returned ACK only (handshake). Retry Test Connection, or confirm protocol is "
       "Programming Port and serial is 9600 7E1."},
      {"06 02", 1, "Unexpected programming-port response: ACK STX"},
      {"15", 1, "PLC NAK on programming port: NAK"},
      {"00 41 42 43", 1, "Unexpected programming-port response: \\x00 A B C"},
  };
  for (const auto& row : rows) {
    auto r = judge_programming_port_read("COM3", row.count, hex_bytes(row.reply));
    // On success the decoded bytes are compared in hex, and the raw frame must be the whole reply
    // unchanged.
    EXPECT_EQ(r.ok() ? to_hex(r->decoded) : r.error().display(), row.result) << row.reply;
    if (r.ok()) {
      EXPECT_EQ(r->raw_frame, hex_bytes(row.reply));
    }
  }
  // The byte 05h: X0 and X2 on, the others off.
  auto bits = programming_port_backend().judge_read(config_for(PlcProtocol::ProgrammingPort),
                                                    {PlcPointKind::Input, 0, 8},
                                                    hex_bytes("02 30 35 03 36 38"));
  ASSERT_TRUE(bits.points.ok());
  EXPECT_EQ(bits_text(*bits.points), "10100000");
  // The programming port sends no acknowledgement after a read, unlike the computer link.
  EXPECT_FALSE(bits.acknowledgement);
}

TEST(PlcJudges, ProgrammingPortForce) {
  struct Row {
    const char* reply;
    bool on;
    const char* result;
  } rows[] = {
      {"", true, "No response forcing Y4 ON on programming port."},
      {"", false, "No response forcing Y4 OFF on programming port."},
      {"02 FF", true, "ok"},
      {"06", true, "ok"},
      {"06 15", true, "ok"},
      {"15", true, "PLC NAK forcing Y4: NAK"},
      {"41 0D", true, "Unexpected force response for Y4: A CR"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(error_of(judge_programming_port_force("Y4", row.on, hex_bytes(row.reply))),
              row.result)
        << row.reply;
  }
}

TEST(PlcJudges, ComputerLinkRead) {
  const PlcConfig cl = config_for(PlcProtocol::ComputerLink);
  struct Row {
    const char* reply;
    const char* result;  // the bits, or the error
    bool acknowledged;
  } rows[] = {
      {"", "No response reading X0000 from COM3", false},
      {"06", "Got ACK only switch Protocol to Programming Port (CPU RS422).", false},
      {"06 30 30", "Unexpected response reading X0000: ACK 0 0", false},
      {"02 30 30 46 46 31 30 30 30 30 30 30 31 03 43 37", "10000001", true},
      {"02 30 30 46 46 31 30 30 30 30 30 30 31 03", "10000001", true},        // no sum, accepted
      {"02 30 31 46 46 31 30 30 30 30 30 30 31 03 30 30", "10000001", true},  // other station
      {"02 30 30 46 46 31 31 31 31 31 31 31 31 31 30 03", "11111111", true},
      {"02 30 30 46 46 31 30 31 03", "Incomplete bit data for X0000: got 3 of 8 points (101)",
       true},
      {"02 30 30 03 30 30", "Response too short", false},
      {"02 30 30 46 46 31", "Response missing ETX", false},
      {"15 30 30 46 46 30 36", "PLC NAK while reading X0000: error code 06 (NAK 0 0 F F 0 6)",
       false},
      {"15", "PLC NAK while reading X0000: NAK", false},
      {"41 42 43 44", "Unexpected response reading X0000: A B C D", false},
  };
  for (const auto& row : rows) {
    auto j = judge_computer_link_read(cl, "X0000", 8, hex_bytes(row.reply));
    EXPECT_EQ(j.points.ok() ? bits_text(*j.points) : j.points.error().display(), row.result)
        << row.reply;
    // An acknowledgement is produced only when a data frame was received, and it is always for
    // station 00 in these rows.
    EXPECT_EQ(j.acknowledgement.has_value(), row.acknowledged) << row.reply;
    if (j.acknowledgement) {
      EXPECT_EQ(to_hex(*j.acknowledgement), "06 30 30 46 46");
    }
  }
  // A character other than '1' reads as false. The limit of 8 does not pad a shorter input: three
  // characters give three values.
  EXPECT_EQ(bit_chars_to_bools("1x1", 8), (std::vector<bool>{true, false, true}));
  // The three-byte UTF-8 sequence yields a single false, so the two values allowed are that false
  // and the trailing '1'.
  EXPECT_EQ(bit_chars_to_bools("\xE0\xB8\x81"
                               "1",
                               2),
            (std::vector<bool>{false, true}));
}

TEST(PlcJudges, ComputerLinkWrite) {
  struct Row {
    const char* reply;
    const char* result;
  } rows[] = {
      {"", "No response writing Y0004 on Computer Link."},
      {"06", "ok"},
      {"06 30 30 46 46 15", "ok"},
      {"15", "PLC NAK writing Y0004: NAK"},
      {"15 30 30 46 46 30 37", "PLC NAK writing Y0004: error code 07 (NAK 0 0 F F 0 7)"},
      {"02 30 30", "Unexpected write response for Y0004: STX 0 0"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(error_of(judge_computer_link_write("Y0004", hex_bytes(row.reply))), row.result)
        << row.reply;
  }
}

TEST(PlcJudges, ModbusReadCoils) {
  const PlcConfig mb = config_for(PlcProtocol::ModbusRtu, 0);
  // Builds a reply with its CRC appended low byte first and returns it as hex, so rows can state a
  // valid frame by its body alone.
  auto crc = [](std::string body) {
    const std::uint16_t c = modbus_crc16(body);
    return to_hex(body + static_cast<char>(c & 0xFF) + static_cast<char>(c >> 8));
  };
  struct Row {
    std::string reply;
    std::uint16_t quantity;
    std::string result;
  } rows[] = {
      {"", 8,
       "No Modbus response on COM3. USB-XC is RS232 use 19200 8E1, station 1, protocol Modbus "
       "RTU. Close XCPPro if it holds the COM port."},
      {"01 81 02 C1 91", 8,
       "Modbus exception from station 1: code 2 (\\x01 \\x81 STX \\xC1 \\x91)"},
      {"01 81 02 00 00", 8,
       "Modbus exception from station 1: code 2 (\\x01 \\x81 STX \\x00 \\x00)"},
      {"01 01 01 81 00", 8,
       "Incomplete Modbus response (got 5 bytes, need 6): \\x01 \\x01 \\x01 \\x81 \\x00"},
      {"01 81 02 C1", 8, "Incomplete Modbus response (got 4 bytes, need 6): \\x01 \\x81 STX \\xC1"},
      {"01 01 01 81 91 E9", 8,
       "Modbus CRC mismatch (got E991, expect E891): \\x01 \\x01 \\x01 \\x81 \\x91 \\xE9"},
      {crc(hex_bytes("02 01 01 81")), 8, ""},
      {crc(hex_bytes("01 02 01 81")), 8, ""},
      {crc(hex_bytes("01 01 02 81")), 8, "Modbus byte count does not match frame length"},
      {"01 01 01 81 91 E8", 8, "10000001"},
      {crc(hex_bytes("01 01 01 81")), 16,
       "Incomplete Modbus response (got 6 bytes, need 7): \\x01 \\x01 \\x01 \\x81 \\x91 \\xE8"},
      {crc(hex_bytes("01 01 01 81 00")), 16, "1000000100000000"},
      {crc(hex_bytes("01 01 02 FF 01")), 16, "1111111110000000"},
      {crc(hex_bytes("01 01 01 3F")), 6, "111111"},
  };
  for (auto& row : rows) {
    // The expected text is built from the reply itself, so each header row only has to leave
    // result empty.
    if (row.result.empty()) {
      row.result = "Unexpected Modbus header: " + frame_to_text(hex_bytes(row.reply));
    }
    auto r = judge_modbus_read_coils(mb, row.quantity, hex_bytes(row.reply));
    EXPECT_EQ(r.ok() ? bits_text(*r) : r.error().display(), row.result) << row.reply;
  }
  // The reply length is 5 plus one byte per started group of 8 coils: 1, 6 and 8 coils give 6, and
  // 16 coils give 7.
  EXPECT_EQ(modbus_read_reply_length(8), 6u);
  EXPECT_EQ(modbus_read_reply_length(16), 7u);
  EXPECT_EQ(modbus_read_reply_length(6), 6u);
  EXPECT_EQ(modbus_read_reply_length(1), 6u);
  PlcConfig five = mb;
  five.station_number = 5;
  EXPECT_EQ(modbus_station_address(mb), 1);
  EXPECT_EQ(modbus_station_address(five), 5);
  // With station 5, a reply from station 1 is rejected as a wrong header, even though its CRC is
  // correct.
  EXPECT_EQ(error_of(judge_modbus_read_coils(five, 8, hex_bytes("01 01 01 81 91 E8"))),
            "Unexpected Modbus header: \\x01 \\x01 \\x01 \\x81 \\x91 \\xE8");
}

TEST(PlcJudges, ConnectionTest) {
  using P = PlcProtocol;
  PlcConfig xinje = config_for(P::ModbusRtu);
  xinje.brand = PlcBrand::XinjeMitsubishi;
  const std::string modbus_silence =
      "No Modbus response on COM3. USB-XC is RS232 use 19200 8E1, station 1, protocol Modbus "
      "RTU. Close XCPPro if it holds the COM port.";
  struct Row {
    PlcConfig config;
    const char* reply;
    // There are three outcomes: "error" when the judgement itself fails, and "failed" or "passed"
    // when a result exists, depending on its success flag.
    std::string result;  // "passed: ", "failed: " or "error: " and the text
    const char* acknowledgement = "";
  } rows[] = {
      {config_for(P::ProgrammingPort), "02 30 35 03 36 38",
       "passed: Connected on COM3 [FX2N-14MR] (programming port). X0 X7 raw=0x05 [10100000]. "
       "Frame: STX 0 5 ETX 6 8"},
      {config_for(P::ProgrammingPort), "02 38 31 03 30 30",
       "passed: Connected on COM3 [FX2N-14MR] (programming port). X0 X7 raw=0x81 [10000001]. "
       "Frame: STX 8 1 ETX 0 0"},
      {config_for(P::ProgrammingPort), "",
       "error: No response from programming port on COM3. Use 9600 7E1 and confirm RS422 cable."},
      {config_for(P::ProgrammingPort), "15", "error: PLC NAK on programming port: NAK"},
      {config_for(P::ComputerLink), "02 30 30 46 46 35 44 03 36 38",
       "passed: Connected on COM3 [FX2N-14MR] (Computer Link). PLC type code: 5D. Raw: STX 0 0 F "
       "F 5 D ETX 6 8",
       "06 30 30 46 46"},
      {config_for(P::ComputerLink), "",
       "failed: No response from PLC on COM3. For CPU RS422 port use protocol Programming Port. "
       "For 422-BD check D8120."},
      {config_for(P::ComputerLink), "06",
       "failed: Got ACK only this looks like the CPU programming port. Switch Protocol to "
       "\"Programming Port\" and use 9600 7E1."},
      {config_for(P::ComputerLink), "06 30 30", "failed: Unexpected response: ACK 0 0"},
      {config_for(P::ComputerLink), "15 30 30 46 46 30 36",
       "failed: PLC returned NAK: error code 06 (NAK 0 0 F F 0 6)"},
      {config_for(P::ComputerLink), "41", "failed: Unexpected response: A"},
      {config_for(P::ComputerLink), "02 30 30 03", "error: Response too short"},
      {config_for(P::ComputerLink), "02 30 30 46 46 35", "error: Response missing ETX"},
      {config_for(P::ModbusRtu), "01 01 01 81 91 E8",
       "passed: Connected on COM3 [FX2N-14MR] via Modbus RTU (RS232/USB-XC). Station 1, X0 "
       "X7=[10000001]."},
      {xinje, "01 01 02 FF 01 39 CC",
       "passed: Connected on COM3 [XINJE (Mitsubishi)] via Modbus RTU (RS232/USB-XC). Station 1, "
       "X0 X7=[11111111]."},
      {config_for(P::ModbusRtu), "", "error: " + modbus_silence},
      {config_for(P::ModbusRtu), "01 81 02 C1 91",
       "error: Modbus exception from station 1: code 2 (\\x01 \\x81 STX \\xC1 \\x91)"},
  };
  for (const auto& row : rows) {
    PlcTestJudgement j =
        plc_protocol_backend(row.config).judge_test(row.config, hex_bytes(row.reply));
    // Maps each judgement to a single prefixed string, so one comparison covers error, failure and
    // success.
    const std::string got = !j.result.ok()      ? "error: " + j.result.error().display()
                            : j.result->success ? "passed: " + j.result->message
                                                : "failed: " + j.result->message;
    EXPECT_EQ(got, row.result) << row.reply;
    EXPECT_EQ(j.acknowledgement ? to_hex(*j.acknowledgement) : "", row.acknowledgement)
        << row.reply;
  }
}

TEST(PlcJudges, ModbusWriteCoil) {
  const PlcConfig mb = config_for(PlcProtocol::ModbusRtu, 1);
  struct Row {
    const char* reply;
    const char* result;
  } rows[] = {
      {"", "No Modbus response writing coil 0x4804 on COM3."},
      {"01 85 02 C3 51", "Modbus exception writing coil: code 2"},
      {"01 85 02", "ok"},  // too short to be an exception
      {"01 05 48", "ok"},
      {"01 05 48 04 FF 00 DA 5B", "ok"},
      {"02 05 48 04 00 00 00 00", "ok"},  // the echo is not compared
  };
  for (const auto& row : rows) {
    EXPECT_EQ(error_of(judge_modbus_write_coil(mb, 0x4804, hex_bytes(row.reply))), row.result)
        << row.reply;
  }
}

}  // namespace
}  // namespace bryl
