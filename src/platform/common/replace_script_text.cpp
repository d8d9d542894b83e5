/*
 * Builds a Windows batch script that swaps a program file for its new version. Every path first
 * goes through batch_path, which refuses characters the batch language would read itself and turns
 * slashes into backslashes. The script waits, archives the old file and moves the new one in. If
 * that move fails, it restores the old file. It then starts the program and deletes itself.
 */
#include <algorithm>

#include "platform/replace_script.h"

namespace bryl::platform {

namespace {

bool unsafe_in_batch(unsigned char c) {
  return c == '%' || c == '"' || c < 0x20 || c == 0x7f;
}

Result<std::string> batch_path(const std::filesystem::path& path) {
  std::string text = path.string();
  if (std::any_of(text.begin(), text.end(), [](char c) { return unsafe_in_batch(c); })) {
    return AppError::message("Cannot write the update script: the path " + text +
                             " holds %, a double quote or a control character.");
  }
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

}  // namespace

Result<std::string> replace_script_text(const std::filesystem::path& target,
                                        const std::filesystem::path& new_file,
                                        const std::filesystem::path& archived_file,
                                        const std::filesystem::path& start_file) {
  BRYL_TRY(t, batch_path(target));
  BRYL_TRY(n, batch_path(new_file));
  BRYL_TRY(af, batch_path(archived_file));
  BRYL_TRY(s, batch_path(start_file));
  std::string out;
  out += "@echo off\n";
  out += "setlocal\n";
  // Three pings, one second apart, give about two seconds of wait before any file is moved.
  out += "ping 127.0.0.1 -n 3 >nul\n";
  out += "if exist \"" + af + "\" del /f /q \"" + af + "\"\n";
  out += "move /y \"" + t + "\" \"" + af + "\"\n";
  out += "if errorlevel 1 (\n";
  // %~dp0 is the script's own folder, so failures are logged beside the script.
  out += "  echo Failed to archive old exe >> \"%~dp0update_error.txt\"\n";
  out += "  exit /b 1\n";
  out += ")\n";
  out += "move /y \"" + n + "\" \"" + t + "\"\n";
  out += "if errorlevel 1 (\n";
  out += "  echo Failed to install new exe >> \"%~dp0update_error.txt\"\n";
  out += "  move /y \"" + af + "\" \"" + t + "\"\n";
  out += "  exit /b 1\n";
  out += ")\n";
  out += "start \"\" \"" + s + "\"\n";
  out += "del \"%~f0\"\n";
  return out;
}

}  // namespace bryl::platform
