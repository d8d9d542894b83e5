/*
 * Records the results of step 0390 in the batch record files, with no database involved. Each
 * handler calls one record-file service and turns a good status into the literal string "success",
 * letting a failure through as the command's error. The date-dependent calls are given
 * today_local() when the command runs, so files are chosen by the local date at that moment. All
 * four commands are registered with record_file_task.
 */
#include "commands/operation_0390.h"

#include "commands/record_file_task.h"
#include "services/steps/batch_record_cells.h"
#include "services/steps/operation_0390_records.h"

namespace bryl {

namespace {

Result<std::string> insert_file_from_operation_0390(CommandEnv&, OperationPayload payload,
                                                    std::string flag) {
  // When the insert fails, BRYL_TRY_STATUS ends the command with that error; the page sees
  // "success" only after a good write.
  BRYL_TRY_STATUS(insert_operation_record_0390(payload, flag));
  return std::string("success");
}

Result<std::string> update_record_file_by_batch_0390(CommandEnv&, std::string batch_number,
                                                     OperationPayload payload, std::string flag) {
  // The batch number picks the record to revise, and today's local date is read at call time and
  // passed in.
  BRYL_TRY_STATUS(revise_batch_record_0390(batch_number, payload, flag, today_local()));
  return std::string("success");
}

Result<nlohmann::ordered_json> get_batch_record_from_file_0390(CommandEnv&,
                                                               std::string batch_number) {
  // The JSON comes straight from the file service, again using today's local date.
  return batch_record_from_files(batch_number, today_local());
}

Result<std::string> update_file_from_operation_0390(CommandEnv&, std::string file_name,
                                                    std::string batch_number, std::string new_value,
                                                    std::string flag) {
  // Writes two cells in the batch's row of the named file: "Prepare 2D Date" takes the page's
  // newValue, and "Flag" takes its flag.
  BRYL_TRY_STATUS(update_batch_record_cells(
      file_name, batch_number,
      {{"Prepare 2D Date", std::move(new_value)}, {"Flag", std::move(flag)}}));
  return std::string("success");
}

}  // namespace

// Each record_file_task entry lists its Args in the handler's parameter order; for example
// fileName, batchNumber, newValue and flag fill update_file_from_operation_0390.
std::vector<CommandEntry> operation_0390_commands() {
  return {
      record_file_task("insert_file_from_operation_0390", insert_file_from_operation_0390,
                       Arg<OperationPayload>{"payload"}, Arg<std::string>{"flag"}),
      record_file_task("update_record_file_by_batch_0390", update_record_file_by_batch_0390,
                       Arg<std::string>{"batchNumber"}, Arg<OperationPayload>{"payload"},
                       Arg<std::string>{"flag"}),
      record_file_task("get_batch_record_from_file_0390", get_batch_record_from_file_0390,
                       Arg<std::string>{"batchNumber"}),
      record_file_task("update_file_from_operation_0390", update_file_from_operation_0390,
                       Arg<std::string>{"fileName"}, Arg<std::string>{"batchNumber"},
                       Arg<std::string>{"newValue"}, Arg<std::string>{"flag"}),
  };
}

}  // namespace bryl
