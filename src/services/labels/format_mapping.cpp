/*
 * Reads and writes the JSON field-mapping file of a label format once the name passes as a plain
 * file name that would not land on one of the program's own files. A read looks the file up with
 * read_config_file, parses it into a JSON tree and decodes that into a value. A save writes into
 * the writable configuration folder under the file's lock.
 */
#include "services/labels/format_mapping.h"

#include "lib/answer.h"
#include "lib/json_record.h"
#include "services/files/atomic_file.h"
#include "services/labels/label_names.h"
#include "services/settings/program_files.h"
#include "services/settings/settings_folders.h"

namespace bryl {

namespace {

// A format is named by the page, so a format called "db.btw" would map onto db.json.
Status refuse_mapping_onto_program_file(const std::string& mapping_name) {
  if (auto file = program_file_named(mapping_name)) {
    return AppError::message(
        "This label format cannot get a field mapping: its mapping file would replace the "
        "program's own file " +
        *file + ".");
  }
  return ok_status();
}

}  // namespace

Result<nlohmann::ordered_json> read_format_mapping(const std::string& filename) {
  // The read uses the name as given; unlike save, no ".json" is added here.
  BRYL_TRY_STATUS(check_plain_file_name(filename));
  BRYL_TRY_STATUS(refuse_mapping_onto_program_file(filename));
  BRYL_TRY(text, read_config_file(filename));
  if (!text) {
    return AppError::message("Could not find " + filename +
                             " beside the program or in the local cache");
  }
  auto parsed = parse_json_tree(*text);
  if (auto* err = std::get_if<JsonReadError>(&parsed)) {
    // The message is built from the text and the parse error.
    return AppError::json(describe_read_error(*text, *err));
  }
  nlohmann::ordered_json value;
  if (auto e = decode_value(std::get<JsonNode>(parsed), value)) return AppError::json(e->message);
  return value;
}

Status save_format_mapping(const std::string& filename,
                           const std::map<std::string, std::string>& payload) {
  BRYL_TRY_STATUS(check_plain_file_name(filename));
  // For example "box.btw" becomes "box.btw.json"; the program-file check runs on this final name.
  const std::string name = filename.ends_with(".json") ? filename : filename + ".json";
  BRYL_TRY_STATUS(refuse_mapping_onto_program_file(name));
  // Every check runs before the folder is looked up, so a refused mapping writes nothing.
  BRYL_TRY_STATUS(check_mapping_names(payload));
  BRYL_TRY(folder, writable_config_folder());
  return write_settings_file(folder / name, dump_pretty(encode_value(payload)));
}

}  // namespace bryl
