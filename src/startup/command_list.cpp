// Gathers every feature's commands into the one table the dispatcher searches.
#include "commands/app.h"
#include "commands/common_db.h"
#include "commands/db.h"
#include "commands/keyence.h"
#include "commands/labels.h"
#include "commands/operation_0390.h"
#include "commands/operation_0390_db.h"
#include "commands/operation_0400.h"
#include "commands/operation_0400_db.h"
#include "commands/operation_0500.h"
#include "commands/operation_0500_db.h"
#include "commands/operation_0610.h"
#include "commands/operation_0610_db.h"
#include "commands/plc.h"
#include "commands/records.h"
#include "commands/scan_limits.h"
#include "commands/scan_warning.h"
#include "commands/update.h"
#include "startup/dispatcher.h"

namespace bryl {

// The table is built once, on the first call, through a function-local static, so the returned
// span stays valid for the rest of the process. Entries are copied group by group in the listed
// order. A repeated name is kept in the table, but the dispatcher's index keeps only the first
// entry with that name.
std::span<const CommandEntry> command_table() {
  static const std::vector<CommandEntry> table = [] {
    std::vector<CommandEntry> all;
    for (auto&& group :
         {app_commands(), db_commands(), scan_warning_commands(), records_commands(),
          operation_0390_db_commands(), operation_0400_db_commands(), operation_0500_db_commands(),
          operation_0610_db_commands(), common_db_commands(), keyence_commands(),
          operation_0390_commands(), operation_0400_commands(), operation_0500_commands(),
          operation_0610_commands(), scan_limit_commands(), update_commands(), labels_commands(),
          plc_commands()}) {
      // Each group is copied entry by entry, because the braced list holds temporaries that end
      // with this loop.
      for (auto& entry : group) all.push_back(entry);
    }
    return all;
  }();
  return table;
}

}  // namespace bryl
