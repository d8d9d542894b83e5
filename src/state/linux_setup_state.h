// LinuxSetupState: where the Linux-only set-up commands get the system they act on, this machine
// unless a test program puts a scripted one in.
#pragma once

#include <functional>

#include "services/scanner/linux_setup.h"

namespace bryl {

using SetupSystemFactory = std::function<SetupSystem()>;

struct LinuxSetupState {
  SetupSystemFactory system = system_setup;
};

}  // namespace bryl
