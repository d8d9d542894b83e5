/*
 * Records step 0400's oven time-out in a batch record file. The handler writes three cells in the
 * batch's row and returns "success", passing on a failed status as the command's error.
 */
#include "commands/operation_0400.h"

#include "commands/record_file_task.h"
#include "services/steps/batch_record_cells.h"
#include "services/steps/record_timestamp.h"

namespace bryl {

namespace {

Result<std::string> update_file_from_operation_0400(CommandEnv&, std::string file_name,
                                                    std::string batch_number,
                                                    std::string operate_by, std::string flag) {
  // The time-out timestamp is made here when the command runs, not sent by the page; operateBy
  // fills the "By" cell.
  BRYL_TRY_STATUS(update_batch_record_cells(file_name, batch_number,
                                            {{"Oven Time Out Record", format_record_timestamp()},
                                             {"Oven Time Out Record By", std::move(operate_by)},
                                             {"Flag", std::move(flag)}}));
  return std::string("success");
}

}  // namespace

std::vector<CommandEntry> operation_0400_commands() {
  return {
      record_file_task("update_file_from_operation_0400", update_file_from_operation_0400,
                       Arg<std::string>{"fileName"}, Arg<std::string>{"batchNumber"},
                       Arg<std::string>{"operateBy"}, Arg<std::string>{"flag"}),
  };
}

}  // namespace bryl
