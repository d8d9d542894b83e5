// The program log `log_error.txt` beside the program. Writing never fails towards the caller.
#pragma once

#include <string>
#include <string_view>

namespace bryl {

void write_log(std::string_view message);

// "[YYYY-MM-DD HH:MM:SS PC] message\n" for the given local time.
std::string format_log_line(const std::string& local_time, const std::string& pc_name,
                            std::string_view message);

// The current local time as "%Y-%m-%d %H:%M:%S".
std::string local_timestamp();

}  // namespace bryl
