/*
 * Appends one line, tagged with the local time and this PC's name, to log_error.txt in the program
 * folder. write_log looks up the folder and builds the line through format_log_line from
 * local_timestamp, this_pc_name and the message. It then hands the whole line to a single append.
 * When the program folder cannot be found, the message is dropped.
 */
#include "services/settings/program_log.h"

#include <ctime>

#include "platform/files.h"
#include "platform/local_time.h"
#include "services/settings/settings_folders.h"

namespace bryl {

std::string format_log_line(const std::string& local_time, const std::string& pc_name,
                            std::string_view message) {
  std::string line;
  // The five extra characters are '[', the blank after the time, "] " and the newline.
  line.reserve(local_time.size() + pc_name.size() + message.size() + 5);
  line += '[';
  line += local_time;
  line += ' ';
  line += pc_name;
  line += "] ";
  line += message;
  line += '\n';
  return line;
}

std::string local_timestamp() {
  const std::tm tm = platform::local_time(std::time(nullptr));
  char buf[32];
  // The format gives 19 characters plus the terminator, well inside the 32-byte buffer.
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

void write_log(std::string_view message) {
  auto folder = program_folder();
  // Without a program folder nothing is written, and no error reaches the caller.
  if (!folder.ok()) return;
  const std::string line = format_log_line(local_timestamp(), this_pc_name(), message);
  // One append per line, so lines of concurrent writers never interleave.
  platform::append_to_file(*folder / "log_error.txt", line);
}

}  // namespace bryl
