// Alone in its file so that a test program can link its own answer instead.
#include "platform/system_info.h"

namespace bryl::platform {

// The label-printing program is a Windows application.
bool label_printing_supported() {
  return false;
}

}  // namespace bryl::platform
