/*
 * Reads the update server's version description from JSON text and builds the addresses derived
 * from the endpoint. The description may be an object or a three-element array, and only the
 * object form can carry a signature. update_download_url falls back to the endpoint's default
 * program file, and is_https_address checks the scheme without regard to case and requires that a
 * host follows it.
 */
#include "services/update/remote_version.h"

#include <cctype>

#include "lib/text.h"

namespace bryl {

std::variant<ReleaseDescription, ReadFailure> read_release_description(std::string_view body) {
  auto parsed = parse_json_tree(body);
  if (auto* err = std::get_if<JsonReadError>(&parsed)) {
    return ReadFailure{describe_read_error(body, *err)};
  }
  const JsonNode& node = std::get<JsonNode>(parsed);
  constexpr std::size_t kFields = 3;
  // Every element is needed in the array form, the optional ones too.
  if (node.type == JsonNode::Type::Array && node.items.size() != kFields) {
    return ReadFailure{describe_read_error(
        body, JsonReadError{"invalid length " + std::to_string(node.items.size()) +
                                ", expected struct RemoteVersionInfo with 3 elements",
                            node.end})};
  }
  ReleaseDescription out;
  if (auto e = decode_record(node, out.info, RecordSource::File)) {
    return ReadFailure{describe_read_error(body, JsonReadError{e->message, e->offset})};
  }
  // The named signature field exists only in the object form, so an array description always
  // leaves `signature` empty.
  if (node.type == JsonNode::Type::Object) {
    ReleaseSignatureField field;
    if (auto e = decode_record(node, field, RecordSource::File)) {
      return ReadFailure{describe_read_error(body, JsonReadError{e->message, e->offset})};
    }
    out.signature = std::move(field.signature);
  }
  return out;
}

std::string default_program_url(std::string_view endpoint) {
  return std::string(endpoint) + "/BRYL/BRYL.exe";
}

std::string version_json_url(std::string_view endpoint) {
  return std::string(endpoint) + "/BRYL/version.json";
}

std::string update_download_url(const RemoteVersionInfo& info, std::string_view endpoint) {
  if (info.url) {
    std::string trimmed = trim_unicode(*info.url);
    if (!trimmed.empty()) return trimmed;
  }
  return default_program_url(endpoint);
}

bool is_https_address(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  if (url.size() <= scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
  }
  const char first = url[scheme.size()];
  return first != '/' && first != '?' && first != '#' && first != ':';
}

}  // namespace bryl
