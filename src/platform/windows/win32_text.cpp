/*
 * Converts between UTF-8 and Windows wide strings by way of UTF-16 units, and turns Win32 error
 * codes into English system message text.
 */
#include "platform/windows/win32_text.h"

#include "lib/text_codec.h"

namespace bryl::platform {

std::wstring to_wide(std::string_view utf8) {
  const std::u16string units = utf8_to_utf16(utf8);
  return std::wstring(units.begin(), units.end());
}

std::string from_wide(std::wstring_view wide) {
  const std::u16string units(wide.begin(), wide.end());
  return utf16_to_utf8(units);
}

std::string win32_error_text(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
      reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // A count of zero means no message was found for the code, so the fixed fallback text is used.
  std::string text = n ? from_wide(std::wstring_view(buffer, n)) : "Unknown error";
  if (buffer) LocalFree(buffer);
  // System messages end in a line break, so "...specified.\r\n" is trimmed to "...specified."
  // before the code is appended.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  return text + " (os error " + std::to_string(code) + ")";
}

}  // namespace bryl::platform
