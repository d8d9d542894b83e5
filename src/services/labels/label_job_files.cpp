#include "services/labels/label_job_files.h"

#include <algorithm>

namespace bryl {

namespace {

std::string quoted(const std::string& value) {
  std::string out = "\"";
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += ',';
    out += parts[i];
  }
  return out;
}

std::string xml_escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> collect_value_keys(const SubstringValues& values) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : values) keys.push_back(key);
  return keys;
}

std::vector<std::string> quote_values_in_key_order(const std::vector<std::string>& keys,
                                                   const SubstringValues& values) {
  std::vector<std::string> out;
  for (const auto& key : keys) {
    auto it = values.find(key);
    out.push_back(quoted(it == values.end() ? std::string() : it->second));
  }
  return out;
}

Status check_data_source_input(const SubstringValues& values, const std::string& quantity) {
  for (const auto& [key, value] : values) {
    if (key.find_first_of(",\"\r\n") != std::string::npos) {
      return AppError::message("BarTender Substring \"" + key +
                               "\" may hold only letters, digits and \"_\"");
    }
  }
  const bool whole = !quantity.empty() && std::all_of(quantity.begin(), quantity.end(),
                                                      [](char c) { return c >= '0' && c <= '9'; });
  if (!whole || quantity.find_first_not_of('0') == std::string::npos) {
    return AppError::message("The label quantity must be a whole number of at least 1: " +
                             quantity);
  }
  return ok_status();
}

std::string data_source_text(const SubstringValues& values, const std::string& quantity) {
  const auto keys = collect_value_keys(values);
  return joined(keys) + ",:QUANTITY:\n" + joined(quote_values_in_key_order(keys, values)) + "," +
         quoted(quantity);
}

std::string xml_script_text(const std::string& format_path, const SubstringValues& values,
                            const std::optional<std::string>& printer) {
  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
  out += "<XMLScript Version=\"2.0\">\n";
  out += "  <Command Name=\"Print Item Label Command\">\n";
  out += printer ? "    <Print JobName=\"Print Item Label\">\n" : "    <FormatSetup>\n";
  out += "      <Format>" + xml_escaped(format_path) + "</Format>\n";
  for (const auto& [name, value] : values) {
    out += "      <NamedSubString Name=\"" + xml_escaped(name) + "\">\n";
    out += "        <Value>" + xml_escaped(value) + "</Value>\n";
    out += "      </NamedSubString>\n";
  }
  if (printer) {
    out += "      <PrintSetup>\n";
    out += "        <Printer>" + xml_escaped(*printer) + "</Printer>\n";
    out += "        <NumberSerializedLabels>8</NumberSerializedLabels>\n";
    out += "      </PrintSetup>\n";
  }
  out += printer ? "    </Print>\n" : "    </FormatSetup>\n";
  out += "  </Command>\n";
  out += "</XMLScript>\n";
  return out;
}

}  // namespace bryl
