// The two files a print job hands to BarTender: the data-source CSV (one header line, one data
// line, the label count as the last column) and the XML script.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lib/result.h"

namespace bryl {

using SubstringValues = std::map<std::string, std::string>;

// Sorted by bytes, the order of both lines.
std::vector<std::string> collect_value_keys(const SubstringValues& values);
std::vector<std::string> quote_values_in_key_order(const std::vector<std::string>& keys,
                                                   const SubstringValues& values);

// Refuses what would shift the columns of the bare header or print no label: a key with a
// comma, a quote or a line break, and a quantity that is not a whole number of at least 1.
Status check_data_source_input(const SubstringValues& values, const std::string& quantity);

std::string data_source_text(const SubstringValues& values, const std::string& quantity);

// With a printer the script prints (the Print command); without, it only sets the format up.
std::string xml_script_text(const std::string& format_path, const SubstringValues& values,
                            const std::optional<std::string>& printer);

}  // namespace bryl
