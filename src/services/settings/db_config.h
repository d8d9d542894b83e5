// The database settings file db.json: found in the program's Configuration folder or the local
// cache, always written into the program's, with the password protected.
#pragma once

#include "lib/result.h"
#include "services/settings/program_files.h"
#include "services/settings/settings_records.h"

namespace bryl {

// Every failure text is also written to the program log.
Result<DbConnectionDetail> load_db_detail(bool verbose);

Status save_db_detail(const DbConnectionDetail& detail);

}  // namespace bryl
