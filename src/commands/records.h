// The page's commands for the records location, the shared-folder status, the import of record
// files and the Linux share mapping.
#pragma once

#include <asio/awaitable.hpp>
#include <string>
#include <vector>

#include "commands/command_table.h"
#include "services/records/records_location.h"
#include "services/settings/config_copy.h"
#include "services/settings/settings_records.h"
#include "services/share/linux_share.h"
#include "services/share/share_status.h"

namespace bryl {

// These six call their service directly and return its Result; records.cpp registers them with
// at_once.
Result<RecordsPathInfo> get_records_path_config(CommandEnv& env);
Result<std::string> test_records_path_command(CommandEnv& env, std::string path);
Result<ConfigCopyResult> save_records_path_config(CommandEnv& env, RecordsPathConfig config);
Result<ShareStatus> check_share_status(CommandEnv& env);
Result<std::string> import_operation_record_file_command(CommandEnv& env, std::string source);
Result<LinuxShareStatus> get_linux_share_status(CommandEnv& env);
// From here on the functions are coroutines: each resumes with the Result of a service call that
// ran on the blocking worker, and each is registered with as_task.
asio::awaitable<Result<ShareMountResult>> map_linux_share_command(CommandEnv& env,
                                                                  MapShareRequest request);
asio::awaitable<Result<std::string>> unmap_linux_share_command(CommandEnv& env);

asio::awaitable<Result<bool>> check_file_operation_is_open(CommandEnv& env, std::string name);
asio::awaitable<Result<bool>> check_file_barcode_is_open(CommandEnv& env, std::string name);
asio::awaitable<Result<nlohmann::ordered_json>> read_log_file(CommandEnv& env);

// Builds the eleven entries of this group, each pairing a page name with its function and its
// declared argument keys.
std::vector<CommandEntry> records_commands();

}  // namespace bryl
