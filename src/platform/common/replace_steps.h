// The steps of a whole-file replace that both systems take alike; each system's replace_file.cpp
// does the rest with its own calls.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "platform/replace_file.h"

namespace bryl::platform {

// The new temporary file of a replace of `target`, beside it.
std::filesystem::path replace_temp_path(const std::filesystem::path& target);

// Runs the producer into the temporary file: its own error, or the text of what it threw, as the
// failure of the Write step.
std::optional<ReplaceFailure> produce_into(FileSink& sink,
                                           const std::function<Status(FileSink&)>& produce);

}  // namespace bryl::platform
