// The apply: checks again, downloads the new program file beside the running one, verifies its
// signature, archives nothing itself but writes and starts the script that swaps the files once
// the program has ended.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "lib/json_record.h"
#include "lib/result.h"
#include "platform/replace_script.h"
#include "services/update/update_check.h"

namespace bryl {

struct ApplyUpdateResult {
  std::string message;
};
template <>
struct RecordTraits<ApplyUpdateResult> {
  using T = ApplyUpdateResult;
  static constexpr const char* name = "ApplyUpdateResult";
  static constexpr auto fields = std::make_tuple(required_field("message", &T::message));
};

inline constexpr std::uintmax_t kSmallestProgramBytes = 1'000'000;

struct UpdateApplyOptions {
  UpdateCheckOptions check;
  std::string release_public_key_pem;
  std::chrono::milliseconds download_timeout{300000};
  std::function<Result<std::filesystem::path>()> program_path;
  std::function<Status(const std::filesystem::path& script, const platform::ReplacePaths& paths)>
      start_script;
};

// Blocks for the download; run it on the blocking pool. The caller ends the process afterwards.
Result<ApplyUpdateResult> apply_update(const UpdateApplyOptions& options);

// Status when `signature` (base64, as version.json carries it) signs `file` under the key; a
// missing, malformed or wrong signature is refused with the reason.
Status verify_release_file(const std::filesystem::path& file,
                           const std::optional<std::string>& signature,
                           const std::string& public_key_pem);

}  // namespace bryl
