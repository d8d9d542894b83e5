// The record-file half of the 0400, 0500 and 0610 saves (and the 0390 date update): set some
// cells and the Flag in every row of one batch in the day file that holds it.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/result.h"

namespace bryl {

// (column, value) pairs; the last pair is always ("Flag", flag).
using RecordCells = std::vector<std::pair<std::string, std::string>>;

// Finds the file of `file_name`'s date or the day before holding the batch, reads it strictly
// and rewrites it with the cells of every exactly matching row set in spreadsheet text form.
// Nothing is written on any error.
Status update_batch_record_cells(std::string_view file_name, std::string_view batch_number,
                                 const RecordCells& cells);

}  // namespace bryl
