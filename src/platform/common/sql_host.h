// The host rule both systems' SQL Server clients share: the host is written into the client's
// settings, so only a plain name or address gets there.
#pragma once

#include <string>

#include "lib/result.h"

namespace bryl::platform {

// Refuses a host that is not a plain name or address.
Status require_plain_host(const std::string& host);

}  // namespace bryl::platform
