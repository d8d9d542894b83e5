// The record-file side of step 0390: a new batch row appended to today's file, the batch's
// record looked up and revised in the files of the last 365 days.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/result.h"
#include "services/files/csv_dialect.h"
#include "services/records/records_location.h"

namespace bryl {

// The page's object of texts: record column names, plus "Operate by" for "Prepare 2D By".
using OperationPayload = std::map<std::string, std::string>;

inline constexpr int kBatchSearchDays = 365;

std::string operation_cell_value(std::string_view column, const OperationPayload& payload,
                                 std::string_view created_at, std::string_view flag);
record_csv::Row build_operation_row(const std::vector<std::string>& columns,
                                    const OperationPayload& payload, std::string_view created_at,
                                    std::string_view flag);

Status insert_operation_record_0390(const OperationPayload& payload, std::string_view flag);

// The record files of `today` and the 364 days before it, newest day first.
std::vector<std::filesystem::path> batch_search_files(const RecordDate& today);

struct BatchRow {
  record_csv::Row header;
  record_csv::Row row;  // trimmed, still wrapped
};
Result<std::optional<BatchRow>> find_batch_row(const std::filesystem::path& path,
                                               std::string_view batch_number);

// [] or [one object of the header's columns, unwrapped, and "_source_file"].
Result<nlohmann::ordered_json> batch_record_from_files(std::string_view batch_number,
                                                       const RecordDate& today);

Status revise_batch_record_0390(std::string_view batch_number, const OperationPayload& payload,
                                std::string_view flag, const RecordDate& today);

}  // namespace bryl
