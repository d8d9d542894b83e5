// Another process that holds a file open with a chosen sharing, for as long as the value lives.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/windows/create_process.h"

namespace bryl::test {

class FileHolder {
 public:
  // `sharing` is "none", "read", "read-delete" or "lock" (see bryl-hold-file). held() tells
  // whether the holder has the file.
  FileHolder(const std::filesystem::path& file, const std::wstring& sharing);
  ~FileHolder();
  FileHolder(const FileHolder&) = delete;
  FileHolder& operator=(const FileHolder&) = delete;
  bool held() const { return answer_ == "held"; }
  const std::string& answer() const { return answer_; }
  // Ends the holder as a crash would, without letting it close anything itself.
  void kill();

 private:
  HANDLE input_ = nullptr;
  platform::ProcessHandle process_;
  std::string answer_;
};

}  // namespace bryl::test
