#include "platform/replace_script.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/windows/create_process.h"
#include "platform/windows/win32_text.h"

namespace bryl::platform {

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start + 1));
    start = end + 1;
  }
  return lines;
}

AppError start_failure(const std::string& text) {
  return AppError::message("Failed to start update script: " + text);
}

}  // namespace

std::string replace_script_file_name() {
  return "_bryl_apply_update.bat";
}

Result<std::string> replace_script_for(const ReplacePaths& paths) {
  BRYL_TRY(text, replace_script_text(paths.target, paths.new_file, paths.archived_file,
                                     paths.start_file));
  // A failed move would leave the station without a running program: the old one is started
  // again, as the Linux script does. Only these two lines are added.
  std::string target = paths.target.string();
  std::replace(target.begin(), target.end(), '/', '\\');
  std::vector<std::string> lines = lines_of(text);
  if (lines.size() != 17) return AppError::message("The update script has an unexpected form.");
  lines.insert(lines.begin() + 13, "  if exist \"" + target + "\" start \"\" \"" + target + "\"\n");
  lines.insert(lines.begin() + 7, "  start \"\" \"" + target + "\"\n");
  std::string out;
  for (const auto& line : lines) out += line;
  return out;
}

Status start_replace_script(const std::filesystem::path& script, const ReplacePaths&) {
  const std::string path = script.string();
  // cmd.exe expands "%" on its own command line and cannot quote a double quote.
  if (path.find_first_of("%\"") != std::string::npos) {
    return start_failure("the path " + path + " holds % or a double quote.");
  }
  wchar_t system_folder[MAX_PATH] = {};
  const UINT n = GetSystemDirectoryW(system_folder, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return start_failure(win32_error_text(GetLastError()));
  ProcessStart start;
  // The system's own interpreter, never a cmd.exe that lies beside the program.
  start.application = std::filesystem::path(system_folder) / L"cmd.exe";
  // The outer pair of quotes is the one cmd.exe strips from what follows /C, so a path with
  // blanks or parentheses stays one word.
  start.command_line = L"cmd.exe /C \"\"" + to_wide(path) + L"\"\"";
  start.creation_flags = DETACHED_PROCESS | CREATE_NO_WINDOW;
  auto started = create_process(start);
  if (!started.ok()) return start_failure(started.error().payload());
  // The handle closes here; the script runs on after this process has ended.
  return ok_status();
}

}  // namespace bryl::platform
