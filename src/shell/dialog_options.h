// The arguments of the dialog plugin's operations: file and folder pickers and message boxes.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "lib/result.h"

namespace bryl::shell {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot, "*" for every file
  bool operator==(const FileFilter&) const = default;
};

struct PickerOptions {
  std::optional<std::string> title;
  std::vector<FileFilter> filters;
  std::optional<std::string> default_path;
  bool multiple = false;
  bool directory = false;
};

struct MessageOptions {
  std::string message;
  std::optional<std::string> title;
  enum class Kind { Info, Warning, Error } kind = Kind::Info;
  std::optional<std::string> ok_label;
  std::optional<std::string> cancel_label;
};

// `{options: {...}}` of open and save.
Result<PickerOptions> parse_picker_options(const nlohmann::ordered_json& args,
                                           const std::string& operation);
// `{message, title, kind, okLabel, cancelLabel}` of message, ask and confirm.
Result<MessageOptions> parse_message_options(const nlohmann::ordered_json& args,
                                             const std::string& operation);

// A glob that matches the extension in any letter case: "wav" gives "*.[wW][aA][vV]".
std::string extension_pattern(const std::string& extension);

}  // namespace bryl::shell
