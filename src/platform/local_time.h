// The local calendar time of a moment (the C library's reentrant form differs between systems).
#pragma once

#include <ctime>

namespace bryl::platform {

std::tm local_time(std::time_t moment);

}  // namespace bryl::platform
