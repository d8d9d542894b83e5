// Whether an existing file can be opened for writing right now, without creating, truncating or
// changing it: false when another program holds it without write sharing (Windows), when it is
// read-only, a folder, or gone.
#pragma once

#include <filesystem>

namespace bryl::platform {

bool can_open_for_writing(const std::filesystem::path& path);

}  // namespace bryl::platform
