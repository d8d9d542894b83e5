// Holds a file open as another program would: bryl-hold-file PATH SHARING, where SHARING is
// "none", "read" or "read-delete". Prints "held" once the file is open and keeps it until its
// standard input ends.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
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
  char buffer[64];
  DWORD n = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &n, nullptr) && n > 0) {
  }
  CloseHandle(file);
  return 0;
}
