/*
 * Loads and saves the database connection details in db.json, turning the password between its
 * stored form and plain text. Loading finds the file through read_config_file and reveals the
 * password; saving protects it with the key in the program's Configuration folder and writes the
 * file there.
 */
#include "services/settings/db_config.h"

#include <filesystem>

#include "services/files/atomic_file.h"
#include "services/settings/db_password.h"
#include "services/settings/program_log.h"
#include "services/settings/settings_folders.h"

namespace bryl {

namespace fs = std::filesystem;

namespace {

// The same text goes to the program log and into the returned error.
AppError logged(std::string text) {
  write_log(text);
  return AppError::message(std::move(text));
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
  // A password stored in clear passes through unchanged.
  auto pass = reveal_password(detail.pass);
  if (!pass.ok()) return logged(pass.error().display());
  detail.pass = std::move(pass).value();
  if (verbose) write_log("Found 'db.json'!");
  return detail;
}

Status save_db_detail(const DbConnectionDetail& detail) {
  BRYL_TRY(folder, program_config_folder());
  // The password is sealed before the file is written, so the key file exists by the time db.json
  // is saved.
  BRYL_TRY(stored_pass, protect_password(detail.pass, folder));
  DbConnectionDetail stored = detail;
  stored.pass = std::move(stored_pass);
  std::string text;
  try {
    // Any exception while encoding or dumping becomes a JSON error instead of escaping.
    text = encode_value(stored).dump(2);
  } catch (const std::exception& e) {
    return AppError::json(e.what());
  }
  BRYL_TRY_STATUS(write_settings_file(folder / kDbConfigFileName, text));
  write_log("Saved db.json");
  return ok_status();
}

}  // namespace bryl
