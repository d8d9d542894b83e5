// LabelLauncherState: the launcher that starts the label-printing program, whose collecting
// thread ends with the application.
#pragma once

#include <memory>

#include "platform/launcher.h"

namespace bryl {

struct LabelLauncherState {
  std::shared_ptr<platform::ProgramLauncher> launcher =
      std::make_shared<platform::ProgramLauncher>();
};

}  // namespace bryl
