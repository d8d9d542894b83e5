/*
 * Records step 0500's barcode scan results in files. One command writes five cells in a batch's
 * row; the other appends scan rows to the barcode file. Both turn a good status into "success" and
 * pass a failure on as the command's error.
 */
#include "commands/operation_0500.h"

#include "commands/record_file_task.h"
#include "services/steps/barcode_scan_file.h"
#include "services/steps/batch_record_cells.h"

namespace bryl {

namespace {

Result<std::string> update_file_from_operation_0500(CommandEnv&, std::string file_name,
                                                    std::string batch_number, std::string value1,
                                                    std::string value2, std::string value3,
                                                    std::string value4, std::string flag) {
  // The page's generic value1 to value4 go to fixed cells by position: value1 to "2D Barcode
  // Reading", value2 to "EXP_TIME_Last 2DSCAN", value3 to its "By" cell and value4 to
  // "ExposureTime(Minute)_2D". Changing the order of the Args changes which cell each value lands
  // in.
  BRYL_TRY_STATUS(update_batch_record_cells(file_name, batch_number,
                                            {{"2D Barcode Reading", std::move(value1)},
                                             {"EXP_TIME_Last 2DSCAN", std::move(value2)},
                                             {"EXP_TIME_Last 2DSCAN By", std::move(value3)},
                                             {"ExposureTime(Minute)_2D", std::move(value4)},
                                             {"Flag", std::move(flag)}}));
  return std::string("success");
}

Result<std::string> insert_barcode_file_from_operation_0500(CommandEnv&, std::vector<ScanRow> data,
                                                            std::string flag) {
  // All the scan rows are appended together with the same flag.
  BRYL_TRY_STATUS(append_scan_rows_to_barcode_file(data, flag));
  return std::string("success");
}

}  // namespace

std::vector<CommandEntry> operation_0500_commands() {
  return {
      record_file_task("update_file_from_operation_0500", update_file_from_operation_0500,
                       Arg<std::string>{"fileName"}, Arg<std::string>{"batchNumber"},
                       Arg<std::string>{"value1"}, Arg<std::string>{"value2"},
                       Arg<std::string>{"value3"}, Arg<std::string>{"value4"},
                       Arg<std::string>{"flag"}),
      record_file_task("insert_barcode_file_from_operation_0500",
                       insert_barcode_file_from_operation_0500, Arg<std::vector<ScanRow>>{"data"},
                       Arg<std::string>{"flag"}),
  };
}

}  // namespace bryl
