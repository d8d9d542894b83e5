// Text between the program's UTF-8 and the wide strings of the Win32 calls, and the system's
// texts of Win32 error codes.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "lib/app_error.h"

namespace bryl::platform {

std::wstring to_wide(std::string_view utf8);
std::string from_wide(std::wstring_view wide);

// "The system cannot find the file specified. (os error 2)", like os_error_text.
std::string win32_error_text(DWORD code);
inline AppError win32_error(DWORD code) {
  return AppError::io(win32_error_text(code));
}

}  // namespace bryl::platform
