/*
 * Tests the JSON readers and writers for PLC records. read_plc_config turns a JSON value into a
 * PlcConfig or a ReadFailure holding a message. read_plc_file reads whole file text in either the
 * single-record or the per-PC form. per_pc_entries turns that result into entries keyed by PC
 * name, and the write_ functions produce the file text and the compact answer JSON. kTenKeys holds
 * ten fields; the other seven take defaults when read and are written out in full.
 */
#include <gtest/gtest.h>

#include "services/plc/plc_config_records.h"

namespace bryl {
namespace {

using nlohmann::ordered_json;

const char* kTenKeys =
    R"({"port_name":"/dev/ttyUSB0","baud_rate":9600,"data_bits":7,"parity":"even","stop_bits":1,)"
    R"("station_number":0,"message_wait":0,"use_crlf":false,"sum_check":true,"timeout_ms":1500})";

// Returns the failure message, or the word read when the value was read, so one string column can
// hold both outcomes.
std::string read_error(const std::string& json) {
  auto r = read_plc_config(ordered_json::parse(json));
  auto* f = std::get_if<ReadFailure>(&r);
  return f ? f->message : "read";
}

// Returns kTenKeys with one key added or replaced.
ordered_json with(const std::string& key, const ordered_json& value) {
  auto j = ordered_json::parse(kTenKeys);
  j[key] = value;
  return j;
}

TEST(PlcConfigRecords, TenKeysReadAndAllSeventeenAreWritten) {
  auto r = read_plc_config(ordered_json::parse(kTenKeys));
  ASSERT_TRUE(std::holds_alternative<PlcConfig>(r));
  const PlcConfig& c = std::get<PlcConfig>(r);
  EXPECT_EQ(c.protocol, PlcProtocol::ProgrammingPort);
  // Fields absent from the ten get defaults: the programming-port protocol and the brand written
  // as fx2n_14mr.
  EXPECT_EQ(c.brand, PlcBrand::Fx2n14mr);
  EXPECT_EQ(c.parity, PlcParity::Even);
  // ST-A is written first although it is listed second.
  EXPECT_EQ(write_plc_file({{"ST-B", c}, {"ST-A", c}})
                .rfind("{\n  \"ST-A\": {\n    \"port_name\": \"/dev/ttyUSB0\",\n", 0),
            0u);
  const std::string file = write_plc_file({{"ST-A", c}});
  // The seven extra fields follow timeout_ms in this order, with an empty list, empty strings and
  // false as their defaults.
  EXPECT_NE(file.find("\"protocol\": \"programming_port\",\n    \"brand\": \"fx2n_14mr\",\n    "
                      "\"io_labels\": [],\n    \"use_trigger_check\": false,\n    "
                      "\"trigger_input\": \"\",\n    \"use_alert_io\": false,\n    "
                      "\"alert_io\": \"\"\n  }\n}"),
            std::string::npos)
      << file;
  // The view form is compact and puts pc_name and is_configured before the record's fields.
  EXPECT_EQ(
      write_plc_config_view({"ST-A", true, c})
          .rfind("{\"pc_name\":\"ST-A\",\"is_configured\":true,\"port_name\":\"/dev/ttyUSB0\",", 0),
      0u);
}

TEST(PlcConfigRecords, ReaderMessages) {
  struct Case {
    std::string json;
    std::string error;
  };
  auto j = [](const ordered_json& v) { return v.dump(); };
  // Returns kTenKeys with the given keys removed, dumped back to text.
  auto without = [](std::initializer_list<const char*> keys) {
    auto o = ordered_json::parse(kTenKeys);
    for (auto k : keys) o.erase(k);
    return o.dump();
  };
  // When several fields are missing, the first in field order is named. Unknown keys such as notes
  // are ignored. Enum names are case-sensitive, and a one-key map with a null value is also
  // accepted. Integers must fit their field: 256 is too big for u8, -1 is negative, 4294967296 is
  // too big for u32, and 8.0 is refused as floating point. An io label may be a two-element array
  // or an object. A whole record may be a positional array: 10 elements read, 9 fail and 18 are
  // too many.
  const Case cases[] = {
      {without({"sum_check", "timeout_ms"}), "missing field `sum_check`"},
      {without({"port_name", "timeout_ms"}), "missing field `port_name`"},
      {j(with("notes", "x")), "read"},
      {j(with("brand", "fx2n14_mr")), "read"},
      {j(with("protocol", "MODBUS_RTU")),
       "unknown variant `MODBUS_RTU`, expected one of `programming_port`, `computer_link`, "
       "`modbus_rtu`"},
      {j(with("brand", "x")),
       "unknown variant `x`, expected one of `fx2n14_mr`, `fx2n_14mr`, `xinje_mitsubishi`"},
      {j(with("parity", "mark")), "unknown variant `mark`, expected one of `none`, `even`, `odd`"},
      {j(with("protocol", ordered_json::parse(R"({"modbus_rtu":null})"))), "read"},
      {j(with("protocol", ordered_json::parse(R"({"a":null,"b":null})"))),
       "invalid value: map, expected map with a single key"},
      {j(with("protocol", 3)), "invalid type: integer `3`, expected string or map"},
      {j(with("io_labels", nullptr)), "invalid type: null, expected a sequence"},
      {j(with("trigger_input", nullptr)), "invalid type: null, expected a string"},
      {j(with("data_bits", 8.0)), "invalid type: floating point `8.0`, expected u8"},
      {j(with("data_bits", 256)), "invalid value: integer `256`, expected u8"},
      {j(with("station_number", -1)), "invalid value: integer `-1`, expected u8"},
      {j(with("baud_rate", 4294967296)), "invalid value: integer `4294967296`, expected u32"},
      {j(with("io_labels", ordered_json::parse(R"([["X0","Start"],{"name":"Y1","label":"L"}])"))),
       "read"},
      {j(with("io_labels", ordered_json::parse(R"([["X0"]])"))),
       "invalid length 1, expected struct PlcIoLabel with 2 elements"},
      {R"(["p",9600,7,"even",1,0,0,false,true])",
       "invalid length 9, expected struct PlcConfig with 17 elements"},
      {R"(["p",9600,7,"even",1,0,0,false,true,1500])", "read"},
      {R"(["p",9600,7,"even",1,0,0,false,true,1500,"modbus_rtu","fx2n_14mr",[],false,"",false,"",1])",
       "invalid length 18, expected fewer elements in array"},
      {"\"x\"", "invalid type: string \"x\", expected struct PlcConfig"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_error(c.json), c.error) << c.json;
  // The spelling fx2n14_mr reads as the same brand that is written back as fx2n_14mr.
  auto brand = read_plc_config(with("brand", "fx2n14_mr"));
  EXPECT_EQ(encode_value(std::get<PlcConfig>(brand).brand), "fx2n_14mr");
}

TEST(PlcConfigRecords, FileForms) {
  // A bare record is the single form, and per_pc_entries files it under the PC name passed in.
  auto single = read_plc_file(kTenKeys);
  ASSERT_TRUE(std::holds_alternative<PlcFileRaw>(single));
  auto entries = per_pc_entries(std::get<PlcFileRaw>(single), "ST-1");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries.begin()->first, "ST-1");
  EXPECT_EQ(write_plc_file(entries).substr(0, 12), "{\n  \"ST-1\": ");

  auto empty = read_plc_file("{}");
  EXPECT_TRUE(std::get<PlcFileRaw>(empty).per_pc.empty());

  // A repeated PC key is no error; the later value wins.
  const std::string two =
      std::string("{\"A\":") + kTenKeys + ",\"A\":" + with("port_name", "later").dump() + "}";
  auto dup = read_plc_file(two);
  EXPECT_EQ(std::get<PlcFileRaw>(dup).per_pc.at("A").port_name, "later");

  // ST-2 lacks timeout_ms, and that makes the whole file fail, not just that entry.
  auto other = ordered_json::parse(kTenKeys);
  other.erase("timeout_ms");
  const std::string damaged =
      std::string("{\"ST-1\":") + kTenKeys + ",\"ST-2\":" + other.dump() + "}";
  struct Case {
    std::string text;
    std::string error;
  };
  // A leading byte-order mark is not skipped, and empty text fails at column 0.
  for (const Case& c :
       {Case{damaged, "data did not match any variant of untagged enum PlcFileRaw"},
        Case{"[]", "data did not match any variant of untagged enum PlcFileRaw"},
        Case{std::string(kTenKeys) + " x", "trailing characters at line 1 column 179"},
        Case{"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        Case{"", "EOF while parsing a value at line 1 column 0"}}) {
    auto r = read_plc_file(c.text);
    ASSERT_TRUE(std::holds_alternative<ReadFailure>(r)) << c.text;
    EXPECT_EQ(std::get<ReadFailure>(r).message, c.error) << c.text;
  }
  // A repeated field inside one record is refused, unlike a repeated PC key.
  auto dup_key = read_plc_file(std::string(kTenKeys).insert(1, "\"use_crlf\":true,"));
  EXPECT_TRUE(std::holds_alternative<ReadFailure>(dup_key));
}

TEST(PlcConfigRecords, SmallAnswersAndTheTestLogRow) {
  // These small answers are written compactly, with keys in field order.
  EXPECT_EQ(write_serial_port_info({"/dev/ttyUSB0", "USB serial"}),
            "{\"name\":\"/dev/ttyUSB0\",\"description\":\"USB serial\"}");
  EXPECT_EQ(write_plc_io_point({"X0", true}), "{\"name\":\"X0\",\"on\":true}");
  // A log row is read from an object. Read from an array, it needs all seven elements.
  auto row = read_trigger_test_log_row(ordered_json::parse(
      R"({"event":"Unit Scan","trigger_count":3,"unit_count":2,"scan_value":"Q","scan_source":"Keyence","plc_input":"X7","mismatch":"Yes"})"));
  EXPECT_EQ(std::get<PlcTriggerTestLogRow>(row),
            (PlcTriggerTestLogRow{"Unit Scan", 3, 2, "Q", "Keyence", "X7", "Yes"}));
  auto short_row = read_trigger_test_log_row(ordered_json::parse(R"(["a",1])"));
  EXPECT_EQ(std::get<ReadFailure>(short_row).message,
            "invalid length 2, expected struct PlcTriggerTestLogRow with 7 elements");
  // A single enum value is read by its snake_case name.
  auto protocol = deserialize_plc_enum<PlcProtocol>(ordered_json("computer_link"));
  EXPECT_EQ(std::get<PlcProtocol>(protocol), PlcProtocol::ComputerLink);
}

}  // namespace
}  // namespace bryl
