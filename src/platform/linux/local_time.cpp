/*
 * Converts a time to local calendar fields with the thread-safe localtime_r.
 */
#include "platform/local_time.h"

namespace bryl::platform {

std::tm local_time(std::time_t moment) {
  std::tm tm{};
  localtime_r(&moment, &tm);
  return tm;
}

}  // namespace bryl::platform
