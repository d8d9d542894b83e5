/*
 * Writes a CSV log of one trigger test run under log_debug/YYYY-MM in the program folder.
 * start_trigger_test_log names the file after the start second and writes the preamble and header
 * in one replacement. append_trigger_test_log_row then adds timestamped rows to that file,
 * refusing any path outside log_debug and any file that does not exist.
 */
#include "services/plc/trigger_test_log.h"

#include <cerrno>
#include <fstream>
#include <system_error>

#include "platform/local_time.h"
#include "services/files/atomic_file.h"

namespace bryl {

namespace {

namespace fs = std::filesystem;

constexpr const char* kLogFolder = "log_debug";

std::string formatted(std::time_t moment, const char* pattern) {
  const std::tm tm = platform::local_time(moment);
  char buf[64];
  // strftime answers 0 when the text does not fit 64 bytes, which gives an empty string.
  const std::size_t n = std::strftime(buf, sizeof buf, pattern, &tm);
  return std::string(buf, n);
}

// Links resolved as far as the path exists, so that neither ".." nor a link leads out.
bool lies_inside(const fs::path& path, const fs::path& folder) {
  std::error_code ec;
  const fs::path inner = fs::weakly_canonical(fs::absolute(path, ec), ec);
  // A path that cannot be resolved counts as outside.
  if (ec) return false;
  const fs::path outer = fs::weakly_canonical(fs::absolute(folder, ec), ec);
  if (ec) return false;
  auto a = outer.begin();
  auto b = inner.begin();
  // Each component of the folder must match in turn, and the path needs at least one more. The
  // folder itself is therefore not inside, and log_debug_old/a.csv is not inside log_debug.
  for (; a != outer.end(); ++a, ++b) {
    if (b == inner.end() || *a != *b) return false;
  }
  return b != inner.end();
}

}  // namespace

std::string csv_log_field(const std::string& text) {
  // Only these three characters trigger quoting; any other text is returned unchanged.
  if (text.find_first_of(",\"\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    // Each double quote is doubled inside the quotes, so a"b becomes "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

Result<std::string> start_trigger_test_log(const fs::path& program_dir, std::time_t now,
                                           const std::string& pc_name, const std::string& plc_input,
                                           const std::string& scan_source) {
  const fs::path folder = program_dir / kLogFolder / formatted(now, "%Y-%m");
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return AppError::io(ec);
  // Names carry the second of the start, so two runs started in the same second share one file,
  // and the second run empties it.
  const fs::path file = folder / ("Trigger_and_SN " + formatted(now, "%Y_%m_%d_%H_%M_%S") + ".csv");
  const std::string preamble = "PC Name," + pc_name + "\nPLC Trigger Input," + plc_input +
                               "\nScan Source," + scan_source + "\nSession Start," +
                               formatted(now, "%Y-%m-%d %H:%M:%S") +
                               "\n\nTimestamp,Event,Trigger Count,Unit Count,Scan Value,Scan "
                               "Source,PLC Input,Mismatch\n";
  BRYL_TRY_STATUS(replace_file_contents(file, preamble));
  return file.string();
}

Status append_trigger_test_log_row(const fs::path& program_dir, std::time_t now,
                                   const std::string& file_path, const PlcTriggerTestLogRow& row) {
  // The path comes from the page: only the test log's own folder may be written.
  if (!lies_inside(file_path, program_dir / kLogFolder)) {
    return AppError::message("Log file is outside the log_debug folder: " + file_path);
  }
  std::error_code ec;
  (void)fs::status(file_path, ec);
  if (ec || !fs::exists(fs::status(file_path, ec))) {
    return AppError::message("Log file not found: " + file_path);
  }
  // Each row starts with its own local time, then the row's fields in the header's order.
  const std::string line = formatted(now, "%Y-%m-%d %H:%M:%S") + "," + csv_log_field(row.event) +
                           "," + std::to_string(row.trigger_count) + "," +
                           std::to_string(row.unit_count) + "," + csv_log_field(row.scan_value) +
                           "," + csv_log_field(row.scan_source) + "," +
                           csv_log_field(row.plc_input) + "," + csv_log_field(row.mismatch) + "\n";
  // Opened for update, never created: a row lands after everything already in the file.
  std::ofstream out(fs::path(file_path), std::ios::in | std::ios::out | std::ios::binary);
  // errno may be 0 when the stream fails without an OS error; EIO is used then.
  if (!out) return AppError::io(std::error_code(errno ? errno : EIO, std::generic_category()));
  // Seeking to the end before writing makes the row an append, even though the stream was opened
  // for update.
  out.seekp(0, std::ios::end);
  out << line;
  out.flush();
  if (!out) return AppError::io(std::error_code(errno ? errno : EIO, std::generic_category()));
  return ok_status();
}

}  // namespace bryl
