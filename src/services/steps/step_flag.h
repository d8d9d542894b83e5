// The Flag cell a step writes: the page's flag, except that an online save never clears a row's
// pending "db-off", whose offline values only the resynchronisation brings to the database.
#pragma once

#include <string>
#include <string_view>

#include "services/files/csv_dialect.h"

namespace bryl {

inline constexpr std::string_view kFlagDbOn = "db-on";
inline constexpr std::string_view kFlagDbOff = "db-off";

inline std::string step_flag_cell(std::string_view current_cell, std::string_view flag) {
  if (flag == kFlagDbOn && record_csv::unwrap_excel_text(current_cell) == kFlagDbOff) {
    return std::string(current_cell);
  }
  return record_csv::excel_text(flag);
}

}  // namespace bryl
