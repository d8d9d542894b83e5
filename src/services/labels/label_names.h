// The names that label printing takes from the page: file names that must stay inside their
// settings folder, and BarTender substring names that end up bare in a data-source header.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "lib/result.h"

namespace bryl {

// The name of a file directly inside a folder: no folder separator, no drive, not "." or "..".
Status check_plain_file_name(std::string_view name);

// Letters, digits and "_": what a BarTender named substring is called.
bool is_substring_name(std::string_view name);

// Every mapped substring name is empty (cleared) or a substring name; ":RUNNING_NUMBER:" maps to
// itself.
Status check_mapping_names(const std::map<std::string, std::string>& mapping);

}  // namespace bryl
