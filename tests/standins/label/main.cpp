// Label-program stand-in: started in place of BarTender, it records how it was started (its
// arguments and working folder) and a copy of the file it was given (/D= data source or
// /XMLScript= script), then exits. Records go to $BRYL_LABEL_STANDIN_RECORDS, else beside the
// program: start-PID.json, and given-PID with the copy. $BRYL_LABEL_STANDIN_LINGER_MS keeps it
// running that long after recording, to show that the station does not wait for it.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The station writes Windows paths ("\" for "/"); on this machine they name POSIX files.
std::string given_file(const std::string& argument) {
  std::string rest;
  if (argument.rfind("/D=", 0) == 0) {
    rest = argument.substr(3);
  } else if (argument.rfind("/XMLScript=", 0) == 0) {
    rest = argument.substr(11);
  } else {
    return {};
  }
  if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') {
    rest = rest.substr(1, rest.size() - 2);
  }
  for (char& c : rest) {
    if (c == '\\') c = '/';
  }
  return rest;
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  const char* records_env = std::getenv("BRYL_LABEL_STANDIN_RECORDS");
  std::error_code ec;
  const fs::path records = records_env && *records_env
                               ? fs::path(records_env)
                               : fs::read_symlink("/proc/self/exe", ec).parent_path();
  const std::string pid = std::to_string(::getpid());

  nlohmann::json record = nlohmann::json::object();
  record["argv"] = nlohmann::json::array();
  for (int i = 0; i < argc; ++i) record["argv"].push_back(argv[i]);
  record["cwd"] = fs::current_path(ec).string();
  record["given"] = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string path = given_file(argv[i]);
    if (path.empty()) continue;
    const fs::path copy = records / ("given-" + pid);
    std::ofstream(copy, std::ios::binary) << read_all(path);
    record["given"] = {{"path", path}, {"copy", copy.string()}};
  }
  // Written aside and renamed, so that a reader never sees half a record.
  const fs::path target = records / ("start-" + pid + ".json");
  const fs::path temporary = records / (".start-" + pid + ".json.tmp");
  std::ofstream(temporary) << record.dump(2);
  fs::rename(temporary, target, ec);

  if (const char* linger = std::getenv("BRYL_LABEL_STANDIN_LINGER_MS")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(linger)));
  }
  return 0;
}
