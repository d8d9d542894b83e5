// The update check: fetches version.json from the update server, compares its version with the
// running one and tells whether a newer release exists. No state is kept between calls.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lib/json_record.h"
#include "lib/result.h"

namespace bryl {

struct UpdateInfo {
  std::string current_version;
  std::string latest_version;
  bool update_available = false;
  std::string download_url;
  bool supported = true;
  std::string message;
};
template <>
struct RecordTraits<UpdateInfo> {
  using T = UpdateInfo;
  static constexpr const char* name = "UpdateInfo";
  static constexpr auto fields = std::make_tuple(
      required_field("current_version", &T::current_version),
      required_field("latest_version", &T::latest_version),
      required_field("update_available", &T::update_available),
      required_field("download_url", &T::download_url), required_field("supported", &T::supported),
      required_field("message", &T::message));
};

// version.json is a few hundred bytes; anything far larger is not one.
inline constexpr std::size_t kVersionJsonLimitBytes = 64 * 1024;
inline constexpr const char* kNoUpdateServerText = "No update server configured.";

struct UpdateCheckOptions {
  std::string running_version;
  std::optional<std::string> endpoint;  // none: no update server configured
  std::chrono::milliseconds timeout{20000};
  std::size_t body_limit = kVersionJsonLimitBytes;
  std::function<void(std::string_view)> log;  // the program log
};

struct UpdateCheck {
  UpdateInfo info;
  std::optional<std::string> signature;  // as version.json carries it
};

// Blocks for at most the time-out; run it on the blocking pool. With `startup_log` every stage
// is written to the log as a numbered step.
Result<UpdateCheck> check_for_update(const UpdateCheckOptions& options, bool startup_log);

// The first `count` characters (not bytes) of valid UTF-8 text.
std::string first_characters(std::string_view text, std::size_t count);

}  // namespace bryl
