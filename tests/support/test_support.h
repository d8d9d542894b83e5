// Shared helpers of the C++ tests: temporary folders, environment overrides and running the
// command driver as a separate process.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bryl::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Sets (or with nullopt removes) an environment variable for the scope, restoring it after.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// No local cache folder for the scope, on either edition: the Linux one would otherwise fall back
// to the desktop's data folder.
struct NoLocalAppData {
  ScopedEnv local_app_data{"LOCALAPPDATA", std::nullopt};
  ScopedEnv xdg_data_home{"XDG_DATA_HOME", std::nullopt};
  ScopedEnv home{"HOME", std::nullopt};
};

// A text as a JSON string, quotes included: a Windows path's backslashes are escaped in JSON.
inline std::string json_quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

// The threads of this process (Linux only: read from /proc).
std::size_t thread_count();

void write_file(const std::filesystem::path& path, const std::string& bytes);
std::string read_file(const std::filesystem::path& path);

struct ProcessResult {
  int exit_code = -1;
  std::string out;
  std::vector<std::string> lines;
};

// Runs a program with extra environment variables (an empty value removes the variable),
// capturing its standard output; `input`, when given, is the file read as its standard input, and
// `error_output` the file its standard error is written to.
ProcessResult run_process(const std::vector<std::string>& argv,
                          const std::map<std::string, std::string>& env = {},
                          const std::filesystem::path& input = {},
                          const std::filesystem::path& error_output = {});

// Runs build/bryl-invoke with the program folder placed in `program_dir` (through APPIMAGE).
ProcessResult run_invoke(const std::filesystem::path& program_dir, const std::string& name,
                         const std::optional<std::string>& args_json = std::nullopt,
                         std::map<std::string, std::string> env = {});

}  // namespace bryl::test
