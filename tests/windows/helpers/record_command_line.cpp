// A stand-in for a program started by the station: writes the command line it was given, then
// each argument as the C runtime split it, one a line (UTF-8), to the file named by the
// environment variable BRYL_RECORD_TO.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  wchar_t target[1024] = {};
  if (!GetEnvironmentVariableW(L"BRYL_RECORD_TO", target, 1024)) return 2;
  FILE* out = _wfopen(target, L"wb");
  if (!out) return 3;
  std::fprintf(out, "%s\n", utf8(GetCommandLineW()).c_str());
  for (int i = 1; i < argc; ++i) std::fprintf(out, "%s\n", utf8(argv[i]).c_str());
  std::fclose(out);
  return 7;
}
