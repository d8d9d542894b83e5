#include "platform/sql_client.h"

namespace bryl::platform {

namespace {

bool is_plain_host(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  for (char c : host) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '-' || c == '_' || c == ':';
    if (!ok) return false;
  }
  return host.front() != '-';
}

}  // namespace

// The Windows driver takes everything from the connection text; there is no client file.
Status prepare_sql_client() {
  return ok_status();
}

// The driver's server form "tcp:HOST,PORT" with encryption required and the certificate checked
// against the system's trusted certificates.
Result<std::string> sql_client_section(const std::string& host, std::uint16_t port) {
  if (!is_plain_host(host)) return AppError::message("invalid host name");
  return "tcp:" + host + "," + std::to_string(port) + ";Encrypt=yes;TrustServerCertificate=no";
}

const char* sql_driver_name() {
  return "ODBC Driver 17 for SQL Server";
}

}  // namespace bryl::platform
