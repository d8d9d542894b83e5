// The process's standard streams, for a tool whose standard output is a machine-read protocol.
#pragma once

#include <cstdio>

namespace bryl::platform {

// From now on, whatever the process writes to standard output goes to standard error; the stream
// answered writes to the standard output the process was started with. Call before any thread
// starts. None when the streams cannot be split (standard output then stays as it was).
std::FILE* take_standard_output();

}  // namespace bryl::platform
