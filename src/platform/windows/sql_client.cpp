#include "platform/sql_client.h"

#include "platform/common/sql_host.h"

namespace bryl::platform {

// The Windows driver takes everything from the connection text; there is no client file.
Status prepare_sql_client() {
  return ok_status();
}

// The driver's server form "tcp:HOST,PORT" with encryption required and the certificate checked
// against the system's trusted certificates.
Result<std::string> sql_client_section(const std::string& host, std::uint16_t port) {
  BRYL_TRY_STATUS(require_plain_host(host));
  return "tcp:" + host + "," + std::to_string(port) + ";Encrypt=yes;TrustServerCertificate=no";
}

const char* sql_driver_name() {
  return "ODBC Driver 17 for SQL Server";
}

}  // namespace bryl::platform
