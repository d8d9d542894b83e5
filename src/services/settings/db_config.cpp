#include "services/settings/db_config.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "services/settings/db_password.h"
#include "services/settings/program_log.h"
#include "services/settings/settings_folders.h"

namespace bryl {

namespace fs = std::filesystem;

namespace {

AppError logged(std::string text) {
  write_log(text);
  return AppError::message(std::move(text));
}

// A crash mid-save leaves the old file or the new one, never half of one.
Status replace_file(const fs::path& path, const std::string& text) {
  const fs::path temp = path.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return AppError::io(std::error_code(errno ? errno : EIO, std::generic_category()));
    out << text;
    out.flush();
    if (!out) {
      int e = errno ? errno : EIO;
      std::error_code ignored;
      fs::remove(temp, ignored);
      return AppError::io(std::error_code(e, std::generic_category()));
    }
  }
  std::error_code ec;
  fs::rename(temp, path, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return AppError::io(ec);
  }
  return ok_status();
}

}  // namespace

Result<DbConnectionDetail> load_db_detail(bool verbose) {
  if (verbose) write_log("Finding file 'db.json'...");
  auto text = read_config_file(kDbConfigFileName);
  if (!text.ok()) return logged("File read error: " + text.error().display());
  if (!text.value())
    return logged("Could not find db.json beside the program or in the local cache");
  auto parsed = read_record_text<DbConnectionDetail>(*text.value());
  if (auto* failure = std::get_if<ReadFailure>(&parsed)) {
    return logged("JSON parse error: " + failure->message);
  }
  auto detail = std::get<DbConnectionDetail>(std::move(parsed));
  auto pass = reveal_password(detail.pass);
  if (!pass.ok()) return logged(pass.error().display());
  detail.pass = std::move(pass).value();
  if (verbose) write_log("Found 'db.json'!");
  return detail;
}

Status save_db_detail(const DbConnectionDetail& detail) {
  BRYL_TRY(folder, program_config_folder());
  BRYL_TRY(stored_pass, protect_password(detail.pass, folder));
  DbConnectionDetail stored = detail;
  stored.pass = std::move(stored_pass);
  std::string text;
  try {
    text = encode_value(stored).dump(2);
  } catch (const std::exception& e) {
    return AppError::json(e.what());
  }
  BRYL_TRY_STATUS(replace_file(folder / kDbConfigFileName, text));
  write_log("Saved db.json");
  return ok_status();
}

}  // namespace bryl
