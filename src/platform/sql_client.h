// The SQL Server client's own configuration: a private client file with one section per server,
// each requiring encryption and checking the server certificate against the system's trusted
// certificates and the host name.
#pragma once

#include <cstdint>
#include <string>

#include "lib/result.h"

namespace bryl::platform {

// Creates this process's private client file and points the client at it; the files of
// processes that no longer run are removed first, and its own at a normal exit. It changes the
// process environment, so it must run before any thread starts.
Status prepare_sql_client();

// The section that reaches `host` (as the user gave it) on `port`, added when missing. A host
// that is not a plain name or address is refused, since it is written into the client file.
Result<std::string> sql_client_section(const std::string& host, std::uint16_t port);

// The ODBC driver named in connection strings.
const char* sql_driver_name();

}  // namespace bryl::platform
