// File operations whose guarantees differ between operating systems.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace bryl::platform {

// Reads the whole file into `bytes`, sharing it with every other opener: on Windows delete
// sharing too, so that a reader never blocks another station's one-step replace of the file.
// 0, or the system's error number with `opened` telling whether the open or the read failed.
int read_whole_file(const std::filesystem::path& path, std::string& bytes, bool& opened);

// Appends `bytes` with one write in append mode, creating the file; false on any failure.
bool append_to_file(const std::filesystem::path& path, std::string_view bytes);

// The same: 0, or the system's error number with `opened` telling whether the open or the write
// (which is where the bytes reach the file) failed.
int append_to_file(const std::filesystem::path& path, std::string_view bytes, bool& opened);

}  // namespace bryl::platform

namespace bryl::platform {

// Writes a small file at `path` and removes it again: 0 when that worked, else the system's error
// number of the first step that failed.
int probe_write(const std::filesystem::path& path);

// Creates `path` only when nothing is there yet, readable by its owner only; false otherwise.
bool create_new_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace bryl::platform

namespace bryl::platform {

// Writes `bytes` to a new file with a unique name starting with `prefix` in `folder`, readable by
// its owner only and flushed to disk; 0 and its path in `made`, else the system's error number
// (a file that was created is removed again).
int write_private_file(const std::filesystem::path& folder, std::string_view prefix,
                       std::string_view bytes, std::filesystem::path& made);

}  // namespace bryl::platform
