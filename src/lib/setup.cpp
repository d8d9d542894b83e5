/*
 * Logs that the database is connecting when the shell runs setup.
 */
#include "lib/setup.h"

#include "services/program_log.h"

namespace bryl {

void on_setup(shell::App&) {
  write_log("Connecting database...");
}

}  // namespace bryl
