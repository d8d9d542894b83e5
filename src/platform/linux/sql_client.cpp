#include "platform/sql_client.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>

#include "platform/common/sql_host.h"
#include "platform/process.h"
#include "platform/replace_file.h"

namespace bryl::platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* kConfigVariable = "FREETDSCONF";
constexpr const char* kFilePrefix = "freetds-";
constexpr const char* kFileSuffix = ".conf";

// Inherited values of these would log keys or send the client to another host or version.
constexpr const char* kOverridingVariables[] = {"TDSDUMP", "TDSDUMPCONFIG", "TDSHOST", "TDSPORT",
                                                "TDSVER",  "TDSQUERY",      "DSQUERY"};

std::string section_name(const std::string& host, std::uint16_t port) {
  std::uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : host + ":" + std::to_string(port)) {
    hash = (hash ^ c) * 1099511628211ull;
  }
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "bryl%016llx", static_cast<unsigned long long>(hash));
  return buffer;
}

std::string section_text(const std::string& name, const std::string& host, std::uint16_t port) {
  return "[" + name + "]\n\thost = " + host + "\n\tport = " + std::to_string(port) +
         "\n\ttds version = 7.4\n\tencryption = require\n\tca file = system\n"
         "\tcheck certificate hostname = yes\n\tclient charset = UTF-8\n";
}

// A crash mid-write leaves the client file as it was.
Status write_whole(const fs::path& path, const std::string& text) {
  auto failed = replace_file_whole(path, [&](FileSink& sink) { return sink.write(text); });
  if (failed) return std::move(failed->error);
  return ok_status();
}

AppError errno_error() {
  return AppError::io(std::error_code(errno, std::generic_category()));
}

// One folder per user, so that the files of every run land in one place; it is refused when
// someone else could have put it there or could change what is in it.
Result<fs::path> client_folder() {
  const char* base = std::getenv("XDG_RUNTIME_DIR");
  if (!base || !*base) base = std::getenv("TMPDIR");
  const uid_t user = ::geteuid();
  const fs::path folder = fs::path(base && *base ? base : "/tmp") /
                          ("bryl-sql-" + std::to_string(static_cast<unsigned long>(user)));
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return errno_error();
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return errno_error();
  const std::string named = "the SQL Server client folder " + folder.string();
  if (S_ISLNK(st.st_mode)) return AppError::message(named + " is a symbolic link");
  if (!S_ISDIR(st.st_mode)) return AppError::message(named + " is not a folder");
  if (st.st_uid != user) return AppError::message(named + " belongs to another user");
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return errno_error();
  return folder;
}

// The process that a client file, its lock or its temporary file belongs to.
std::optional<long> client_file_owner(std::string_view name) {
  if (name.starts_with('.')) name.remove_prefix(1);
  if (!name.starts_with(kFilePrefix)) return std::nullopt;
  name.remove_prefix(std::string_view(kFilePrefix).size());
  std::size_t digits = 0;
  while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
  if (digits == 0 || digits > 9 || !name.substr(digits).starts_with(kFileSuffix)) {
    return std::nullopt;
  }
  return std::stol(std::string(name.substr(0, digits)));
}

// Each process keeps its own file; those of processes that ended, even by a crash or a kill,
// go here, so the folder holds no more files than there are processes running.
void remove_files_of_ended_processes(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const auto owner = client_file_owner(it->path().filename().string());
    if (!owner || *owner == current_process_id() || process_is_running(*owner)) continue;
    std::error_code ignored;
    fs::remove(it->path(), ignored);
  }
}

fs::path own_client_file(const fs::path& folder) {
  return folder / (kFilePrefix + std::to_string(current_process_id()) + kFileSuffix);
}

// At a normal exit. A child forked from this process inherits the handler and the variable, so
// the file is only removed by the process it is named after.
void remove_own_client_file() {
  const char* conf = std::getenv(kConfigVariable);
  if (!conf || !*conf) return;
  const fs::path file(conf);
  if (file != own_client_file(file.parent_path())) return;
  std::error_code ignored;
  fs::remove(file.string() + ".lock", ignored);
  fs::remove(file, ignored);
}

}  // namespace

Status prepare_sql_client() {
  for (const char* name : kOverridingVariables) unsetenv(name);
  BRYL_TRY(folder, client_folder());
  remove_files_of_ended_processes(folder);
  const fs::path file = own_client_file(folder);
  BRYL_TRY_STATUS(write_whole(file, "[global]\n\ttds version = 7.4\n"));
  if (setenv(kConfigVariable, file.c_str(), 1) != 0) return errno_error();
  std::atexit(remove_own_client_file);
  return ok_status();
}

Result<std::string> sql_client_section(const std::string& host, std::uint16_t port) {
  BRYL_TRY_STATUS(require_plain_host(host));
  const char* conf = std::getenv(kConfigVariable);
  if (!conf || !*conf) return AppError::message("the SQL Server client is not prepared");
  const fs::path file(conf);
  const std::string name = section_name(host, port);
  const std::string text = section_text(name, host, port);

  // Connections to several servers may be made at once; the file is this process's alone.
  int lock = ::open((file.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0) return AppError::io(std::error_code(errno, std::generic_category()));
  if (flock(lock, LOCK_EX) != 0) {
    int e = errno;
    ::close(lock);
    return AppError::io(std::error_code(e, std::generic_category()));
  }
  std::string current;
  {
    std::ifstream in(file, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    current = buffer.str();
  }
  Status written = ok_status();
  if (current.find(text) == std::string::npos) {
    if (current.find("[" + name + "]") != std::string::npos) {
      written = AppError::message("two servers share one client section");
    } else {
      written = write_whole(file, current + text);
    }
  }
  ::close(lock);
  if (!written.ok()) return std::move(written).error();
  return name;
}

const char* sql_driver_name() {
  return "FreeTDS";
}

}  // namespace bryl::platform
