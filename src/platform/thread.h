// Threads whose stack or name the program sets itself.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace bryl::platform {

// Runs `job` on a new thread with a stack of `stack_bytes` and waits for it; 0, or the system's
// error number when the thread could not be started.
int run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& job);

// Names the calling thread in the system's thread lists (at most 15 characters are kept). The PLC
// trigger monitor and the program launcher's collecting thread name themselves with this.
void name_current_thread(const std::string& name);

}  // namespace bryl::platform
