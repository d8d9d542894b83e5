/*
 * Converts a moment to local calendar time with localtime_s, ignoring its result.
 */
#include "platform/local_time.h"

namespace bryl::platform {

std::tm local_time(std::time_t moment) {
  std::tm tm{};
  localtime_s(&tm, &moment);
  return tm;
}

}  // namespace bryl::platform
