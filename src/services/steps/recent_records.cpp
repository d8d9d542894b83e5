/*
 * Reads the operation record files of yesterday and today into one JSON array, one object per row
 * keyed by the file's trimmed header. Each cell is unwrapped from its `="..."` form by
 * log_cell_value before it is stored.
 */
#include "services/steps/recent_records.h"

#include "platform/local_time.h"
#include "services/files/csv_dialect.h"
#include "services/records/record_files.h"

namespace bryl {

namespace {

RecordDate local_date_of(std::time_t moment) {
  const std::tm tm = platform::local_time(moment);
  return RecordDate{std::chrono::year(tm.tm_year + 1900),
                    std::chrono::month(static_cast<unsigned>(tm.tm_mon + 1)),
                    std::chrono::day(static_cast<unsigned>(tm.tm_mday))};
}

}  // namespace

std::string log_cell_value(std::string_view cell) {
  // Only a cell that both starts with `="` and ends with a quote is unwrapped. For example
  // `="A""B"` loses its `="` and its last quote, giving `A""B`, and undoubling then gives `A"B`.
  if (cell.size() < 2 || !cell.starts_with("=\"") || !cell.ends_with('"')) {
    return std::string(cell);
  }
  while (cell.starts_with("=\"")) cell.remove_prefix(2);
  while (cell.ends_with('"')) cell.remove_suffix(1);
  return record_csv::undouble_quotes(cell);
}

Result<nlohmann::ordered_json> read_recent_records(std::time_t now) {
  auto rows = nlohmann::ordered_json::array();
  // The local date of 24 hours before now comes first, then today's, so yesterday's rows lead the
  // array.
  for (const auto& day : {local_date_of(now - 24 * 60 * 60), local_date_of(now)}) {
    for (const auto& path : list_record_files_for_date(day)) {
      BRYL_TRY(table, read_record_file(path, {.trim = true}));
      for (const auto& row : table.rows) {
        auto object = nlohmann::ordered_json::object();
        for (std::size_t i = 0; i < table.header.size(); ++i) {
          object[table.header[i]] = log_cell_value(row[i]);
        }
        rows.push_back(std::move(object));
      }
    }
  }
  return rows;
}

}  // namespace bryl
