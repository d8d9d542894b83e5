/*
 * Maps the three PLC enums to and from their JSON names and wraps the generic record readers and
 * writers for the PLC records. Reading uses a table of accepted names and writing uses a table of
 * stored names; for brands the two tables differ, so an old spelling is read but never written.
 * Every reader returns either the record or a ReadFailure with the message, and every writer
 * yields compact JSON text.
 */
#include "services/plc/plc_config_records.h"

#include <array>
#include <utility>

#include "lib/answer.h"

namespace bryl {

namespace {

// Accepts either a bare string such as "even" or an object with exactly one key whose value is
// null, such as {"even": null}. The error text lists the accepted names in table order: the brand
// "fx2n14mr" gives "unknown variant `fx2n14mr`, expected one of `fx2n14_mr`, `fx2n_14mr`,
// `xinje_mitsubishi`".
template <class E, std::size_t N, std::size_t M>
DecodeStatus decode_enum(const JsonNode& node, E& out,
                         const std::array<std::pair<E, const char*>, N>& stored,
                         const std::array<std::pair<E, const char*>, M>& accepted) {
  using namespace json_record_detail;
  // The first matching name wins and `out` is written only on a match, so a failed decode leaves
  // it unchanged.
  auto by_name = [&](const JsonNode& where, const std::string& text) -> DecodeStatus {
    for (const auto& [value, name] : accepted) {
      if (text == name) {
        out = value;
        return std::nullopt;
      }
    }
    std::string expected = "one of ";
    for (std::size_t i = 0; i < accepted.size(); ++i) {
      if (i) expected += ", ";
      expected += std::string("`") + accepted[i].second + "`";
    }
    return at(where, "unknown variant `" + text + "`, expected " + expected);
  };
  (void)stored;
  if (node.type == JsonNode::Type::String) return by_name(node, node.text);
  if (node.type == JsonNode::Type::Object) {
    // An empty object and an object with two or more keys are both rejected before any name is
    // looked at.
    if (node.members.size() != 1) {
      return at(node, "invalid value: map, expected map with a single key");
    }
    const auto& [key, value] = node.members.front();
    // The key is checked before its value, so an unknown name is reported even when the value is
    // also wrong.
    if (auto e = by_name(node, key)) return e;
    // The single key's value must be JSON null; {"even": 1} names a known parity but still fails.
    if (value.type != JsonNode::Type::Null) return invalid_type(value, "unit variant");
    return std::nullopt;
  }
  return invalid_type(node, "string or map");
}

constexpr std::array<std::pair<PlcProtocol, const char*>, 3> kProtocols = {
    {{PlcProtocol::ProgrammingPort, "programming_port"},
     {PlcProtocol::ComputerLink, "computer_link"},
     {PlcProtocol::ModbusRtu, "modbus_rtu"}}};
constexpr std::array<std::pair<PlcBrand, const char*>, 2> kBrands = {
    {{PlcBrand::Fx2n14mr, "fx2n_14mr"}, {PlcBrand::XinjeMitsubishi, "xinje_mitsubishi"}}};
// The older spelling is accepted, and named first in the error text as the reader lists it.
constexpr std::array<std::pair<PlcBrand, const char*>, 3> kBrandsRead = {
    {{PlcBrand::Fx2n14mr, "fx2n14_mr"},
     {PlcBrand::Fx2n14mr, "fx2n_14mr"},
     {PlcBrand::XinjeMitsubishi, "xinje_mitsubishi"}}};
constexpr std::array<std::pair<PlcParity, const char*>, 3> kParities = {
    {{PlcParity::None, "none"}, {PlcParity::Even, "even"}, {PlcParity::Odd, "odd"}}};

// Each enum value appears in its table (three protocols, two brands, three parities), so these
// callers never reach the fallback to the first name.
template <class E, std::size_t N>
const char* stored_text(E v, const std::array<std::pair<E, const char*>, N>& table) {
  for (const auto& [value, name] : table) {
    if (value == v) return name;
  }
  return table.front().second;
}

}  // namespace

DecodeStatus decode_value(const JsonNode& node, PlcProtocol& out) {
  return decode_enum(node, out, kProtocols, kProtocols);
}
DecodeStatus decode_value(const JsonNode& node, PlcBrand& out) {
  // Reads take both brand spellings, but writes use kBrands, so loading "fx2n14_mr" and saving
  // again stores "fx2n_14mr".
  return decode_enum(node, out, kBrands, kBrandsRead);
}
DecodeStatus decode_value(const JsonNode& node, PlcParity& out) {
  return decode_enum(node, out, kParities, kParities);
}
nlohmann::ordered_json encode_value(PlcProtocol v) {
  return stored_text(v, kProtocols);
}
nlohmann::ordered_json encode_value(PlcBrand v) {
  return stored_text(v, kBrands);
}
nlohmann::ordered_json encode_value(PlcParity v) {
  return stored_text(v, kParities);
}

// The view is flattened into one object: pc_name and is_configured come first, then every config
// field at the same level. No PlcConfig field uses either of those two keys, so nothing is
// overwritten.
nlohmann::ordered_json encode_value(const PlcConfigView& view) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["pc_name"] = view.pc_name;
  out["is_configured"] = view.is_configured;
  const nlohmann::ordered_json config = encode_value(view.config);
  // ordered_json keeps insertion order, so the config fields follow in the order
  // encode_value(view.config) gives them.
  for (auto it = config.begin(); it != config.end(); ++it) out[it.key()] = *it;
  return out;
}

std::variant<PlcConfig, ReadFailure> read_plc_config(const nlohmann::ordered_json& value) {
  return read_argument_value<PlcConfig>(value);
}
std::variant<PlcIoLabel, ReadFailure> read_plc_io_label(const nlohmann::ordered_json& value) {
  return read_argument_value<PlcIoLabel>(value);
}
std::variant<PlcTriggerTestLogRow, ReadFailure> read_trigger_test_log_row(
    const nlohmann::ordered_json& value) {
  return read_argument_value<PlcTriggerTestLogRow>(value);
}

std::variant<PlcFileRaw, ReadFailure> read_plc_file(std::string_view text) {
  return read_per_pc_file<PlcConfig>(text, "PlcFileRaw");
}

std::string write_plc_file(const std::map<std::string, PlcConfig>& entries) {
  return write_per_pc_file(entries);
}

std::string write_plc_config_view(const PlcConfigView& view) {
  // All three writers produce compact single-line JSON.
  return dump_compact(encode_value(view));
}
std::string write_serial_port_info(const SerialPortInfo& info) {
  return dump_compact(encode_value(info));
}
std::string write_plc_io_point(const PlcIoPoint& point) {
  return dump_compact(encode_value(point));
}

}  // namespace bryl
