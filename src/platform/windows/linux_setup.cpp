#include "platform/linux_setup.h"

#include "lib/app_error.h"

namespace bryl::platform {

// The serial-access and netplan set-up are Linux's; here the system is unsupported, so the
// set-up answers with its fixed texts and no step runs.
SetupSystem system_setup() {
  return SetupSystem{};
}

bool privileged_steps_available(const SetupSystem&) {
  return false;
}

Status add_user_to_group(const SetupSystem&, const std::string&, const std::string&) {
  return AppError::message(kLinuxOnlySetupText);
}

Status install_netplan_file(const SetupSystem&, const std::string&) {
  return AppError::message(kLinuxOnlySetupText);
}

Status remove_netplan_file(const SetupSystem&) {
  return AppError::message(kLinuxOnlySetupText);
}

}  // namespace bryl::platform
