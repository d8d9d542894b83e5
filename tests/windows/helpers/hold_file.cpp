// Holds a file open as another program would: bryl-hold-file PATH SHARING, where SHARING is
// "none", "read" or "read-delete". Prints "held" once the file is open and keeps it until its
// standard input ends. With SHARING "lock" it takes the file's lock as another station does,
// writes its holder text, and prints "held", or "busy" when someone else holds it.
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "platform/file_lock.h"

namespace {

void wait_for_end_of_input() {
  char buffer[64];
  DWORD n = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &n, nullptr) && n > 0) {
  }
}

int hold_lock(const wchar_t* path) {
  bryl::platform::LockedFile file;
  bool taken = false;
  if (bryl::platform::open_lock_file(path, file) != 0 || file.try_lock(taken) != 0) {
    std::printf("failed %lu\n", GetLastError());
    return 1;
  }
  if (taken) file.replace_content("ST-9 77 2024-03-01 08:00:00\n");
  std::printf(taken ? "held\n" : "busy\n");
  std::fflush(stdout);
  wait_for_end_of_input();
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  if (std::wcscmp(argv[2], L"lock") == 0) return hold_lock(argv[1]);
  DWORD sharing = 0;
  if (std::wcscmp(argv[2], L"read") == 0) sharing = FILE_SHARE_READ;
  if (std::wcscmp(argv[2], L"read-delete") == 0) sharing = FILE_SHARE_READ | FILE_SHARE_DELETE;
  HANDLE file = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, sharing, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::printf("failed %lu\n", GetLastError());
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  wait_for_end_of_input();
  CloseHandle(file);
  return 0;
}
