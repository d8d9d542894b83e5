#include "platform/sql_client.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/common/sql_host.h"
#include "platform/replace_file.h"

namespace bryl::platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* kConfigVariable = "FREETDSCONF";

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

}  // namespace

Status prepare_sql_client() {
  for (const char* name : kOverridingVariables) unsetenv(name);
  // The session's runtime folder is emptied at logout, so these small files do not pile up.
  const char* base = std::getenv("XDG_RUNTIME_DIR");
  if (!base || !*base) base = std::getenv("TMPDIR");
  std::string pattern =
      (base && *base ? std::string(base) : std::string("/tmp")) + "/bryl-sql-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    return AppError::io(std::error_code(errno, std::generic_category()));
  }
  const fs::path file = fs::path(pattern) / "freetds.conf";
  BRYL_TRY_STATUS(write_whole(file, "[global]\n\ttds version = 7.4\n"));
  if (setenv(kConfigVariable, file.c_str(), 1) != 0) {
    return AppError::io(std::error_code(errno, std::generic_category()));
  }
  return ok_status();
}

Result<std::string> sql_client_section(const std::string& host, std::uint16_t port) {
  BRYL_TRY_STATUS(require_plain_host(host));
  const char* conf = std::getenv(kConfigVariable);
  if (!conf || !*conf) return AppError::message("the SQL Server client is not prepared");
  const fs::path file(conf);
  const std::string name = section_name(host, port);
  const std::string text = section_text(name, host, port);

  // Connections to several servers may be made at once, from this process only.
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
