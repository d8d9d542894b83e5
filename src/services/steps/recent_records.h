// Yesterday's and today's operation record rows, as the pages read them while the database is
// away.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/result.h"
#include "services/records/records_location.h"

namespace bryl {

// A cell as a log row shows it: every leading `="` and every trailing quote of a wrapped cell
// removed, doubled quotes made single.
std::string log_cell_value(std::string_view cell);

// Every row of the day files of the local dates of `now` minus 24 hours and of `now`, in that
// order; one object per row, keyed by the file's trimmed header.
Result<nlohmann::ordered_json> read_recent_records(std::time_t now);

}  // namespace bryl
