/*
 * Records step 0610's MBB packing in a batch record file. The handler writes four cells in the
 * batch's row, with the timestamp made when the command runs, and returns "success" or the failed
 * status's error.
 */
#include "commands/operation_0610.h"

#include "commands/record_file_task.h"
#include "services/steps/batch_record_cells.h"
#include "services/steps/record_timestamp.h"

namespace bryl {

namespace {

Result<std::string> update_file_from_operation_0610(CommandEnv&, std::string file_name,
                                                    std::string batch_number,
                                                    std::string operate_by, std::string diff_time,
                                                    std::string flag) {
  // The packing timestamp comes from format_record_timestamp at write time; diffTime is stored as
  // sent in "ExposureTime(Minute)_MBB".
  BRYL_TRY_STATUS(
      update_batch_record_cells(file_name, batch_number,
                                {{"MBB Packing Time Record by Serial", format_record_timestamp()},
                                 {"MBB Packing Time Record By", std::move(operate_by)},
                                 {"ExposureTime(Minute)_MBB", std::move(diff_time)},
                                 {"Flag", std::move(flag)}}));
  return std::string("success");
}

}  // namespace

std::vector<CommandEntry> operation_0610_commands() {
  return {
      record_file_task("update_file_from_operation_0610", update_file_from_operation_0610,
                       Arg<std::string>{"fileName"}, Arg<std::string>{"batchNumber"},
                       Arg<std::string>{"operateBy"}, Arg<std::string>{"diffTime"},
                       Arg<std::string>{"flag"}),
  };
}

}  // namespace bryl
