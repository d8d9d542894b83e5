// Whether a record file of a day, or of the day before, is held open by another program, so
// that the pages refuse to save into it.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "lib/result.h"
#include "services/records/records_location.h"

namespace bryl {

using OpenProbe = std::function<bool(const std::filesystem::path&)>;

// The barcode record files of a date: the active barcode folder's, then the program folder's
// when it is another folder.
std::vector<std::filesystem::path> list_barcode_record_files_for_date(const RecordDate& date);

// The date of `file_name` and the day before it; the day before is left out when the date type
// has none.
std::vector<RecordDate> date_and_day_before(const RecordDate& date);

// True at the first listed file that cannot be opened for writing.
Result<bool> operation_file_is_open(std::string_view file_name, const OpenProbe& probe = {});
Result<bool> barcode_file_is_open(std::string_view file_name, const OpenProbe& probe = {});

}  // namespace bryl
