// Keeps the settings files and label formats in step between the program folder, the local
// cache and the shared folder: periodically, and once when a new shared folder is saved.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/thread_pool.hpp>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "lib/json_record.h"
#include "lib/result.h"

namespace bryl {

enum class ConfigCopyMode { SettingsFiles, KnownShared, AllFiles };

struct ConfigCopyResult {
  std::uint32_t copied = 0;
  std::string source;
  std::string message;
  bool operator==(const ConfigCopyResult&) const = default;
};

template <>
struct RecordTraits<ConfigCopyResult> {
  using T = ConfigCopyResult;
  static constexpr const char* name = "ConfigCopyResult";
  static constexpr auto fields =
      std::make_tuple(required_field("copied", &T::copied), required_field("source", &T::source),
                      required_field("message", &T::message));
};

using OptionalPath = std::optional<std::filesystem::path>;

bool is_same_path(const std::filesystem::path& a, const std::filesystem::path& b);
bool is_folder_empty(const std::filesystem::path& folder);
// Whether `mode` takes the file named `name` from a source folder.
bool config_copy_takes(ConfigCopyMode mode, std::string_view name);

Result<bool> copy_file_if_newer(const std::filesystem::path& source,
                                const std::filesystem::path& destination);
Status copy_folder_files(const std::filesystem::path& source,
                         const std::filesystem::path& destination);
Status copy_missing_files(const std::filesystem::path& source,
                          const std::filesystem::path& destination);
Result<std::uint32_t> copy_configuration_files(const std::filesystem::path& source,
                                               const std::filesystem::path& destination,
                                               ConfigCopyMode mode, bool only_missing);

OptionalPath configured_format_folder();
OptionalPath find_config_folder(const std::filesystem::path& path);
OptionalPath shared_config_folder();
Result<std::uint32_t> pull_shared_configuration(const std::filesystem::path& shared,
                                                const std::filesystem::path& program_config,
                                                const std::filesystem::path& cache_config);

Status local_config_copy();
Result<ConfigCopyResult> pull_config_from_share();

// One run at once, then one run `period` after each run has ended; failures are logged.
asio::awaitable<void> config_copy_task(
    asio::thread_pool& pool, std::chrono::steady_clock::duration period = std::chrono::seconds(600),
    std::shared_ptr<std::atomic<bool>> stop = nullptr);

}  // namespace bryl
