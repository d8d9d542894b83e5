// Random replies through every judge: each ends in a success of the right size or in one of
// the protocol's own messages. Built a second time with the address sanitizer
// (bryl_plc_fuzz_tests), which catches any read past a reply.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "services/plc/computer_link.h"
#include "services/plc/modbus_rtu.h"
#include "services/plc/plc_frame_text.h"
#include "services/plc/programming_port.h"

namespace bryl {
namespace {

constexpr int kFrames = 100000;

class Frames {
 public:
  explicit Frames(unsigned seed) : rng_(seed) {}
  // An exactly sized heap copy, so that a read past its end is a sanitizer error.
  std::unique_ptr<char[]> next(std::size_t& size) {
    size = pick(0, 3) == 0 ? pick(0, 6) : pick(0, 40);
    auto bytes = std::make_unique<char[]>(size ? size : 1);
    static constexpr unsigned char kFirst[] = {0x02, 0x06, 0x15, 0x05, 0x01, 0x00, 0x41, 0xFF};
    static constexpr char kBody[] = "0123456789ABCDEFabcdefFF\x03\x03\x02\x06\x15\r\n 1";
    for (std::size_t i = 0; i < size; ++i) {
      unsigned char b;
      if (i == 0) {
        b = kFirst[pick(0, sizeof kFirst - 1)];
      } else if (pick(0, 3) == 0) {
        b = static_cast<unsigned char>(pick(0, 255));
      } else {
        b = static_cast<unsigned char>(kBody[pick(0, sizeof kBody - 2)]);
      }
      bytes[i] = static_cast<char>(b);
    }
    // Some Modbus-shaped replies with a correct CRC, so the later checks are reached too.
    if (size >= 4 && pick(0, 2) == 0) {
      bytes[0] = 0x01;
      if (pick(0, 1)) bytes[1] = 0x01;
      const std::uint16_t crc = modbus_crc16(std::string_view(bytes.get(), size - 2));
      bytes[size - 2] = static_cast<char>(crc & 0xFF);
      bytes[size - 1] = static_cast<char>(crc >> 8);
    }
    return bytes;
  }
  std::size_t pick(std::size_t lo, std::size_t hi) {
    return std::uniform_int_distribution<std::size_t>(lo, hi)(rng_);
  }

 private:
  std::mt19937 rng_;
};

bool starts_with_one_of(const std::string& text, std::initializer_list<const char*> prefixes) {
  for (const char* p : prefixes) {
    if (text.rfind(p, 0) == 0) return true;
  }
  return false;
}

PlcConfig config() {
  PlcConfig c;
  c.port_name = "COM3";
  c.station_number = 1;
  c.sum_check = true;
  c.timeout_ms = 100;
  return c;
}

TEST(PlcJudgesFuzz, ProgrammingPort) {
  Frames frames(1);
  for (int i = 0; i < kFrames; ++i) {
    std::size_t size = 0;
    auto bytes = frames.next(size);
    const std::string_view reply(bytes.get(), size);
    const auto count = static_cast<std::uint8_t>(frames.pick(0, 3));
    auto read = judge_programming_port_read("COM3", count, reply);
    if (read.ok()) {
      ASSERT_GE(read->decoded.size(), count);
      ASSERT_EQ(read->raw_frame, reply);
    } else {
      ASSERT_TRUE(starts_with_one_of(
          read.error().display(),
          {"No response from programming port on COM3. ", "Response missing ETX",
           "Odd-length hex data: ", "Incomplete data: expected ", "PLC returned ACK only",
           "PLC NAK on programming port: ", "Unexpected programming-port response: "}))
          << read.error().display();
    }
    auto force = judge_programming_port_force("Y4", true, reply);
    if (!force.ok()) {
      ASSERT_TRUE(starts_with_one_of(
          force.error().display(), {"No response forcing Y4 ON",
                                    "PLC NAK forcing Y4: ", "Unexpected force response for Y4: "}));
    }
    auto bits = programming_port_backend().judge_read(config(), {PlcPointKind::Input, 3, 8}, reply);
    if (bits.points.ok()) {
      ASSERT_EQ(bits.points->size(), 8u);
    }
    // The connection test passes exactly when its one-byte read does.
    auto tested = programming_port_backend().judge_test(config(), reply);
    ASSERT_EQ(tested.result.ok(), judge_programming_port_read("COM3", 1, reply).ok());
    if (tested.result.ok()) {
      ASSERT_TRUE(tested.result->success);
      ASSERT_EQ(
          tested.result->message.rfind("Connected on COM3 [FX2N-14MR] (programming port). ", 0),
          0u);
    }
    ASSERT_EQ(frame_tokens(reply).size(), size);
    (void)nak_error_text(reply);
  }
}

TEST(PlcJudgesFuzz, ComputerLink) {
  Frames frames(2);
  for (int i = 0; i < kFrames; ++i) {
    std::size_t size = 0;
    auto bytes = frames.next(size);
    const std::string_view reply(bytes.get(), size);
    const auto count = static_cast<std::uint8_t>(frames.pick(1, 16));
    auto read = judge_computer_link_read(config(), "X0000", count, reply);
    if (read.points.ok()) {
      ASSERT_EQ(read.points->size(), count);
      ASSERT_TRUE(read.acknowledgement);
    } else {
      ASSERT_TRUE(starts_with_one_of(
          read.points.error().display(),
          {"No response reading X0000 from COM3", "Got ACK only", "Response missing ETX",
           "Response too short", "Incomplete bit data for X0000: ", "PLC NAK while reading X0000: ",
           "Unexpected response reading X0000: "}))
          << read.points.error().display();
    }
    auto tested = judge_computer_link_type(config(), reply);
    if (tested.result.ok()) {
      ASSERT_EQ(tested.acknowledgement.has_value(), tested.result->success);
    } else {
      ASSERT_TRUE(starts_with_one_of(tested.result.error().display(),
                                     {"Response missing ETX", "Response too short"}))
          << tested.result.error().display();
    }
    auto write = judge_computer_link_write("Y0004", reply);
    if (!write.ok()) {
      ASSERT_TRUE(
          starts_with_one_of(write.error().display(),
                             {"No response writing Y0004 on Computer Link.",
                              "PLC NAK writing Y0004: ", "Unexpected write response for Y0004: "}));
    }
  }
}

TEST(PlcJudgesFuzz, ModbusRtu) {
  Frames frames(3);
  for (int i = 0; i < kFrames; ++i) {
    std::size_t size = 0;
    auto bytes = frames.next(size);
    const std::string_view reply(bytes.get(), size);
    const auto quantity = static_cast<std::uint16_t>(frames.pick(1, 16));
    auto read = judge_modbus_read_coils(config(), quantity, reply);
    if (read.ok()) {
      ASSERT_EQ(read->size(), quantity);
    } else {
      ASSERT_TRUE(starts_with_one_of(
          read.error().display(),
          {"No Modbus response on COM3. ", "Modbus exception from station 1: code ",
           "Incomplete Modbus response (got ", "Modbus CRC mismatch (got ",
           "Unexpected Modbus header: ", "Modbus byte count does not match frame length"}))
          << read.error().display();
    }
    auto tested = modbus_rtu_backend().judge_test(config(), reply);
    ASSERT_EQ(tested.result.ok(), judge_modbus_read_coils(config(), 8, reply).ok());
    auto write = judge_modbus_write_coil(config(), 0x4804, reply);
    if (!write.ok()) {
      ASSERT_TRUE(starts_with_one_of(write.error().display(),
                                     {"No Modbus response writing coil 0x4804 on COM3.",
                                      "Modbus exception writing coil: code "}));
    }
  }
}

}  // namespace
}  // namespace bryl
