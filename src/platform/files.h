// File operations whose guarantees differ between operating systems.
#pragma once

#include <filesystem>
#include <string_view>

namespace bryl::platform {

// Appends `bytes` with one write in append mode, creating the file; false on any failure.
bool append_to_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace bryl::platform

namespace bryl::platform {

// Writes a small file at `path` and removes it again: 0 when that worked, else the system's error
// number of the first step that failed.
int probe_write(const std::filesystem::path& path);

// Creates `path` only when nothing is there yet, readable by its owner only; false otherwise.
bool create_new_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace bryl::platform
