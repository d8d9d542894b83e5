/*
 * Validates the JSON arguments of the dialog operations into picker and message option structs,
 * and turns a filter extension into a case-insensitive glob. Every rejection names the operation
 * after a common prefix, so the page can tell which call failed.
 */
#include "shell/dialog_options.h"

#include <cctype>

namespace bryl::shell {

using nlohmann::ordered_json;

namespace {

AppError bad(const std::string& operation, const std::string& what) {
  return AppError::message("invalid args for command plugin:dialog|" + operation + ": " + what);
}

Result<std::optional<std::string>> optional_text(const ordered_json& obj, const char* key,
                                                 const std::string& operation) {
  // A missing key and an explicit null both mean "not given"; any other non-text value is an error
  // rather than being ignored.
  if (!obj.contains(key) || obj[key].is_null()) return std::optional<std::string>();
  if (!obj[key].is_string()) return bad(operation, std::string(key) + " must be text");
  return std::optional<std::string>(obj[key].get<std::string>());
}

Result<bool> optional_flag(const ordered_json& obj, const char* key, const std::string& operation) {
  // Absent or null flags read as false, which matches the PickerOptions defaults.
  if (!obj.contains(key) || obj[key].is_null()) return false;
  if (!obj[key].is_boolean()) return bad(operation, std::string(key) + " must be true or false");
  return obj[key].get<bool>();
}

}  // namespace

Result<PickerOptions> parse_picker_options(const ordered_json& args, const std::string& operation) {
  // Both a missing and a null options value stand for no options, so a bare {} is accepted with
  // all defaults.
  ordered_json options = args.contains("options") ? args["options"] : ordered_json::object();
  if (options.is_null()) options = ordered_json::object();
  if (!options.is_object()) return bad(operation, "options must be an object");
  PickerOptions out;
  BRYL_TRY(title, optional_text(options, "title", operation));
  BRYL_TRY(default_path, optional_text(options, "defaultPath", operation));
  BRYL_TRY(multiple, optional_flag(options, "multiple", operation));
  BRYL_TRY(directory, optional_flag(options, "directory", operation));
  out.title = std::move(title);
  out.default_path = std::move(default_path);
  out.multiple = multiple;
  out.directory = directory;
  if (options.contains("filters") && !options["filters"].is_null()) {
    if (!options["filters"].is_array()) return bad(operation, "filters must be a list");
    for (const auto& f : options["filters"]) {
      if (!f.is_object() || !f.contains("name") || !f["name"].is_string() ||
          !f.contains("extensions") || !f["extensions"].is_array())
        return bad(operation, "a filter is {name, extensions}");
      FileFilter filter{f["name"].get<std::string>(), {}};
      for (const auto& ext : f["extensions"]) {
        if (!ext.is_string()) return bad(operation, "a filter's extensions must be text");
        std::string e = ext.get<std::string>();
        // One leading dot is dropped, so ".wav" and "wav" give the same filter; "." becomes empty
        // and is rejected just below.
        if (!e.empty() && e.front() == '.') e.erase(0, 1);
        // An empty extension or one holding "/" or "\" fails the whole call rather than being
        // skipped.
        if (e.empty() || e.find_first_of("/\\") != std::string::npos)
          return bad(operation, "a filter's extension is empty or holds a path separator");
        filter.extensions.push_back(std::move(e));
      }
      out.filters.push_back(std::move(filter));
    }
  }
  return out;
}

Result<MessageOptions> parse_message_options(const ordered_json& args,
                                             const std::string& operation) {
  MessageOptions out;
  // The message is the one required key; a missing or non-text message fails before any optional
  // key is read.
  if (!args.contains("message") || !args["message"].is_string())
    return bad(operation, "missing required key message");
  out.message = args["message"].get<std::string>();
  BRYL_TRY(title, optional_text(args, "title", operation));
  BRYL_TRY(ok_label, optional_text(args, "okLabel", operation));
  BRYL_TRY(cancel_label, optional_text(args, "cancelLabel", operation));
  BRYL_TRY(kind, optional_text(args, "kind", operation));
  out.title = std::move(title);
  out.ok_label = std::move(ok_label);
  out.cancel_label = std::move(cancel_label);
  // Without a kind the default Info stays; the comparison is exact, so "Info" or "warn" fail.
  if (kind) {
    if (*kind == "info") {
      out.kind = MessageOptions::Kind::Info;
    } else if (*kind == "warning") {
      out.kind = MessageOptions::Kind::Warning;
    } else if (*kind == "error") {
      out.kind = MessageOptions::Kind::Error;
    } else {
      return bad(operation, "kind must be info, warning or error");
    }
  }
  return out;
}

// Builds the glob character by character: letters become a two-case class, glob metacharacters a
// one-character class so they match literally, and others are copied; "m4a" gives "*.[mM]4[aA]"
// and "a?" gives "*.[aA][?]".
std::string extension_pattern(const std::string& extension) {
  // A lone "*" stays a bare star so the filter matches every file, with or without a dot.
  if (extension == "*") return "*";
  std::string pattern = "*.";
  for (char c : extension) {
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(u));
      pattern += static_cast<char>(std::toupper(u));
      pattern += ']';
    } else if (c == '[' || c == ']' || c == '*' || c == '?') {
      pattern += '[';
      pattern += c;
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

}  // namespace bryl::shell
