// The JSON forms of the PLC settings of each PC (plc_config.json) and of the PLC link's answers.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lib/json_record.h"
#include "services/settings/per_pc_file.h"
#include "services/settings/program_files.h"

namespace bryl {

// Stored as "programming_port", "computer_link" and "modbus_rtu".
enum class PlcProtocol { ProgrammingPort, ComputerLink, ModbusRtu };
// Stored as "fx2n_14mr" and "xinje_mitsubishi"; reading also accepts "fx2n14_mr".
enum class PlcBrand { Fx2n14mr, XinjeMitsubishi };
// Stored as "none", "even" and "odd".
enum class PlcParity { None, Even, Odd };

DecodeStatus decode_value(const JsonNode& node, PlcProtocol& out);
DecodeStatus decode_value(const JsonNode& node, PlcBrand& out);
DecodeStatus decode_value(const JsonNode& node, PlcParity& out);
nlohmann::ordered_json encode_value(PlcProtocol v);
nlohmann::ordered_json encode_value(PlcBrand v);
nlohmann::ordered_json encode_value(PlcParity v);

// A display label for one I/O point name; both fields are required when read.
struct PlcIoLabel {
  std::string name;
  std::string label;
  bool operator==(const PlcIoLabel&) const = default;
};
template <>
struct RecordTraits<PlcIoLabel> {
  using T = PlcIoLabel;
  static constexpr const char* name = "PlcIoLabel";
  static constexpr auto fields =
      std::make_tuple(required_field("name", &T::name), required_field("label", &T::label));
};

// The zero member defaults do not pass validate_plc_config, because baud rate, data bits, stop
// bits and timeout are all rejected at 0. default_plc_config fills in the serial values before a
// PC has saved its own.
struct PlcConfig {
  std::string port_name;
  std::uint32_t baud_rate = 0;
  std::uint8_t data_bits = 0;
  PlcParity parity = PlcParity::None;
  std::uint8_t stop_bits = 0;
  // The allowed range depends on the link: 0-247 when the brand is XinjeMitsubishi or the protocol
  // is ModbusRtu, otherwise 0-15.
  std::uint8_t station_number = 0;
  // Validation allows 0-15, which its message reads as 0-150 ms.
  std::uint8_t message_wait = 0;
  bool use_crlf = false;
  bool sum_check = false;
  // Must be greater than 0.
  std::uint64_t timeout_ms = 0;
  PlcProtocol protocol = PlcProtocol::ProgrammingPort;
  PlcBrand brand = PlcBrand::Fx2n14mr;
  std::vector<PlcIoLabel> io_labels;
  bool use_trigger_check = false;
  // Checked only when use_trigger_check is set; after trimming it must be one of the brand's input
  // names.
  std::string trigger_input;
  bool use_alert_io = false;
  // Checked only when use_alert_io is set; after normalizing it may be an input or an output of
  // the brand.
  std::string alert_io;
  bool operator==(const PlcConfig&) const = default;
};
template <>
struct RecordTraits<PlcConfig> {
  using T = PlcConfig;
  static constexpr const char* name = "PlcConfig";
  // An entry without any of the first ten keys fails to read; the last seven keys may be left out.
  static constexpr auto fields = std::make_tuple(
      required_field("port_name", &T::port_name), required_field("baud_rate", &T::baud_rate),
      required_field("data_bits", &T::data_bits), required_field("parity", &T::parity),
      required_field("stop_bits", &T::stop_bits),
      required_field("station_number", &T::station_number),
      required_field("message_wait", &T::message_wait), required_field("use_crlf", &T::use_crlf),
      required_field("sum_check", &T::sum_check), required_field("timeout_ms", &T::timeout_ms),
      optional_field("protocol", &T::protocol), optional_field("brand", &T::brand),
      optional_field("io_labels", &T::io_labels),
      optional_field("use_trigger_check", &T::use_trigger_check),
      optional_field("trigger_input", &T::trigger_input),
      optional_field("use_alert_io", &T::use_alert_io), optional_field("alert_io", &T::alert_io));
};

// The settings screen's record; encode_value writes its config fields beside pc_name and
// is_configured, not nested under a key.
struct PlcConfigView {
  std::string pc_name;
  bool is_configured = false;
  PlcConfig config;
};
nlohmann::ordered_json encode_value(const PlcConfigView& view);

struct SerialPortInfo {
  std::string name;
  std::string description;
};
template <>
struct RecordTraits<SerialPortInfo> {
  using T = SerialPortInfo;
  static constexpr const char* name = "SerialPortInfo";
  static constexpr auto fields = std::make_tuple(required_field("name", &T::name),
                                                 required_field("description", &T::description));
};

// One point's name and whether it is on.
struct PlcIoPoint {
  std::string name;
  bool on = false;
};
template <>
struct RecordTraits<PlcIoPoint> {
  using T = PlcIoPoint;
  static constexpr const char* name = "PlcIoPoint";
  static constexpr auto fields =
      std::make_tuple(required_field("name", &T::name), required_field("on", &T::on));
};

// Every field is required when a row is read back.
struct PlcTriggerTestLogRow {
  std::string event;
  std::uint32_t trigger_count = 0;
  std::uint32_t unit_count = 0;
  std::string scan_value;
  std::string scan_source;
  std::string plc_input;
  std::string mismatch;
  bool operator==(const PlcTriggerTestLogRow&) const = default;
};
template <>
struct RecordTraits<PlcTriggerTestLogRow> {
  using T = PlcTriggerTestLogRow;
  static constexpr const char* name = "PlcTriggerTestLogRow";
  static constexpr auto fields = std::make_tuple(
      required_field("event", &T::event), required_field("trigger_count", &T::trigger_count),
      required_field("unit_count", &T::unit_count), required_field("scan_value", &T::scan_value),
      required_field("scan_source", &T::scan_source), required_field("plc_input", &T::plc_input),
      required_field("mismatch", &T::mismatch));
};

using PlcFileRaw = PerPcFileRaw<PlcConfig>;

// Readers of one JSON value (a command argument or a file entry); the message on failure.
std::variant<PlcConfig, ReadFailure> read_plc_config(const nlohmann::ordered_json& value);
std::variant<PlcIoLabel, ReadFailure> read_plc_io_label(const nlohmann::ordered_json& value);
std::variant<PlcTriggerTestLogRow, ReadFailure> read_trigger_test_log_row(
    const nlohmann::ordered_json& value);
// Reads one enum value on its own through the same argument reader as the records.
template <class E>
std::variant<E, ReadFailure> deserialize_plc_enum(const nlohmann::ordered_json& value) {
  return read_argument_value<E>(value);
}

// Gives the raw per-PC entries; load_plc_config_file reduces them with per_pc_entries.
std::variant<PlcFileRaw, ReadFailure> read_plc_file(std::string_view text);
// Writes every PC's entry passed in, so callers pass the full map, not one PC's settings.
std::string write_plc_file(const std::map<std::string, PlcConfig>& entries);
std::string write_plc_config_view(const PlcConfigView& view);
std::string write_serial_port_info(const SerialPortInfo& info);
std::string write_plc_io_point(const PlcIoPoint& point);

}  // namespace bryl
