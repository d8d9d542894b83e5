// Taking in an operation record file brought from another PC: it becomes this PC's local day
// file of the date in its name, copied whole or merged into the file already there.
#pragma once

#include <string>

#include "lib/result.h"

namespace bryl {

// "Copied to {}" or "Merged later-operation columns into {}" with the local file's path.
Result<std::string> import_operation_record_file(const std::string& source);

}  // namespace bryl
