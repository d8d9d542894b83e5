/*
 * Builds a Windows command line from a program and its arguments. Each argument that is not
 * verbatim is quoted so the standard runtime splits it back unchanged.
 */
#include "platform/launcher.h"

namespace bryl::platform {

namespace {

// The rules CommandLineToArgvW reads back: backslashes count only before a double quote.
std::string quote_argument(const std::string& text) {
  if (!text.empty() && text.find_first_of(" \t\n\v\"") == std::string::npos) return text;
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : text) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // Backslashes before a quote are doubled and one more escapes the quote: a\"b becomes a\\\"b
      // inside the quotes.
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

}  // namespace

std::string windows_command_line(const std::string& program,
                                 const std::vector<LaunchArgument>& arguments) {
  std::string line = "\"" + program + "\"";
  for (const auto& argument : arguments) {
    line += ' ';
    line += argument.verbatim ? argument.text : quote_argument(argument.text);
  }
  return line;
}

}  // namespace bryl::platform
