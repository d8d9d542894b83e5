// The self-update commands: the check the page repeats every 10 s and the apply behind the
// title bar's update button.
#pragma once

#include <asio/awaitable.hpp>
#include <optional>

#include "commands/command_table.h"
#include "services/update/update_apply.h"
#include "services/update/update_check.h"

namespace bryl {

asio::awaitable<Result<UpdateInfo>> check_app_update(CommandEnv& env,
                                                     std::optional<bool> startup_log);
// On success the process ends 800 ms later through the same shutdown as kill_app.
asio::awaitable<Result<ApplyUpdateResult>> apply_app_update(CommandEnv& env);

std::vector<CommandEntry> update_commands();

}  // namespace bryl
