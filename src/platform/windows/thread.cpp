/*
 * Runs a job on a fresh Win32 thread with a chosen stack reservation and blocks until it ends, and
 * names the calling thread where the system offers thread descriptions.
 */
#include "platform/thread.h"

#include <windows.h>

#include "platform/windows/win32_text.h"

namespace bryl::platform {

namespace {

// Thread entry: the argument is the caller's std::function, which stays alive because the creating
// call waits for this thread to end.
DWORD WINAPI run_job(void* arg) {
  (*static_cast<const std::function<void()>*>(arg))();
  return 0;
}

}  // namespace

int run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& job) {
  HANDLE thread =
      CreateThread(nullptr, stack_bytes, run_job, const_cast<std::function<void()>*>(&job),
                   STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  // A failed creation returns the Win32 error code, and the job never ran.
  if (!thread) return static_cast<int>(GetLastError());
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return 0;
}

void name_current_thread(const std::string& name) {
  // Windows 10 1607 and later; looked up so that an older system just keeps the thread unnamed.
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (!kernel) return;
  auto set = reinterpret_cast<SetDescription>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")));
  if (set) (void)set(GetCurrentThread(), to_wide(name.substr(0, 15)).c_str());
}

}  // namespace bryl::platform
