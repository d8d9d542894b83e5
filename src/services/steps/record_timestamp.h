// The time text that the steps write into record files: this PC's local time.
#pragma once

#include <string>

#include "services/settings/program_log.h"

namespace bryl {

// "%Y-%m-%d %H:%M:%S" of now, local time.
inline std::string format_record_timestamp() {
  return local_timestamp();
}

}  // namespace bryl
