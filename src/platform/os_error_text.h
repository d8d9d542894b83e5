// The system's text for an errno value left by a failed system call, with the code:
// "No such file or directory (os error 2)".
#pragma once

#include <string>

namespace bryl {

std::string os_error_text(int errno_value);

}  // namespace bryl
