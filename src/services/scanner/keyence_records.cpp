/*
 * Binds the reader's record types to the generic JSON record readers and writers: argument values
 * go through read_argument_value, the per-PC address file through read_per_pc_file and
 * write_per_pc_file, and each status view is encoded from its record fields and then dumped
 * compactly.
 */
#include "services/scanner/keyence_records.h"

#include "lib/answer.h"

namespace bryl {

std::variant<KeyenceEndpoint, ReadFailure> read_keyence_endpoint(
    const nlohmann::ordered_json& value) {
  return read_argument_value<KeyenceEndpoint>(value);
}

std::variant<KeyenceSaveRequest, ReadFailure> read_keyence_save_request(
    const nlohmann::ordered_json& value) {
  return read_argument_value<KeyenceSaveRequest>(value);
}

std::variant<KeyenceFileRaw, ReadFailure> read_keyence_file(std::string_view text) {
  return read_per_pc_file<KeyenceEndpoint>(text, "KeyenceFileRaw");
}

std::string write_keyence_file(const std::map<std::string, KeyenceEndpoint>& entries) {
  return write_per_pc_file(entries);
}

// All three writers share one path: encode through the type's RecordTraits, then dump without
// indentation.
std::string write_keyence_config_view(const KeyenceConfigView& view) {
  return dump_compact(encode_value(view));
}

std::string write_keyence_network_status(const KeyenceNetworkStatus& status) {
  return dump_compact(encode_value(status));
}

std::string write_serial_access_status(const SerialAccessStatus& status) {
  return dump_compact(encode_value(status));
}

}  // namespace bryl
