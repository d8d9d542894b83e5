/*
 * Sets cells of one batch inside its record file under change_record_file. Every named column is
 * resolved before any row is touched, so an unknown column fails the whole update. Each row whose
 * unwrapped Batch Number matches exactly is changed.
 */
#include "services/steps/batch_record_cells.h"

#include "services/records/record_files.h"
#include "services/records/record_write_lock.h"
#include "services/steps/step_flag.h"

namespace bryl {

using record_csv::Table;

Status update_batch_record_cells(std::string_view file_name, std::string_view batch_number,
                                 const RecordCells& cells) {
  BRYL_TRY(found, find_record_by_batch(file_name, batch_number));
  return change_record_file(found.first, {}, [&](Table& table) -> Status {
    BRYL_TRY(batch_column, record_column_index(table.header, "Batch Number"));
    std::vector<std::size_t> columns;
    for (const auto& [name, value] : cells) {
      BRYL_TRY(column, record_column_index(table.header, name));
      columns.push_back(column);
    }
    bool matched = false;
    for (auto& row : table.rows) {
      // Comparison is exact after unwrapping, with no trimming or case folding.
      if (record_csv::unwrap_excel_text(row[batch_column]) != batch_number) continue;
      matched = true;
      for (std::size_t i = 0; i < cells.size(); ++i) {
        std::string& cell = row[columns[i]];
        // The Flag goes through step_flag_cell, which combines the existing cell with the new
        // flag. Every other cell is replaced outright.
        cell = cells[i].first == "Flag" ? step_flag_cell(cell, cells[i].second)
                                        : record_csv::excel_text(cells[i].second);
      }
    }
    // An error returned from the callback leaves the file unwritten, because the file was found
    // but no row matched.
    if (!matched) return AppError::message(kRecordNotOnThisPc);
    return ok_status();
  });
}

}  // namespace bryl
