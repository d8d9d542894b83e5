#include "platform/program_path.h"

#include <vector>

#include "platform/windows/win32_text.h"

namespace bryl::platform {

Result<std::filesystem::path> current_executable() {
  std::vector<wchar_t> buffer(MAX_PATH);
  while (true) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return win32_error(GetLastError());
    // A path cut to the buffer's size comes back with the buffer full.
    if (n < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), n));
    if (buffer.size() >= 32768) return win32_error(ERROR_INSUFFICIENT_BUFFER);
    buffer.resize(buffer.size() * 2);
  }
}

std::optional<std::string> env_bytes(const char* name) {
  const std::wstring wide_name = to_wide(name);
  SetLastError(ERROR_SUCCESS);
  DWORD needed = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (needed == 0) {
    // An empty value is present but has no characters.
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(needed, L'\0');
  const DWORD n = GetEnvironmentVariableW(wide_name.c_str(), value.data(), needed);
  if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
  value.resize(n < needed ? n : needed - 1);
  return from_wide(value);
}

}  // namespace bryl::platform
