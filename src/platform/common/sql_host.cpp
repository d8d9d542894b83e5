/*
 * Refuses SQL Server host names that are not plain names or addresses, using a character
 * whitelist.
 */
#include "platform/common/sql_host.h"

namespace bryl::platform {

namespace {

bool is_plain_host(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  for (char c : host) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '-' || c == '_' || c == ':';
    if (!ok) return false;
  }
  // Letters, digits, dots, dashes, underscores and colons pass, but a dash may not come first.
  return host.front() != '-';
}

}  // namespace

Status require_plain_host(const std::string& host) {
  if (!is_plain_host(host)) return AppError::message("invalid host name");
  return ok_status();
}

}  // namespace bryl::platform
