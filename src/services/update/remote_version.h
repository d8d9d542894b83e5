// The update server's version description (version.json) and where its program file lies.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "lib/json_record.h"

namespace bryl {

struct RemoteVersionInfo {
  std::string version;
  std::optional<std::string> url;
  std::optional<std::string> url_linux;
};
template <>
struct RecordTraits<RemoteVersionInfo> {
  using T = RemoteVersionInfo;
  static constexpr const char* name = "RemoteVersionInfo";
  static constexpr auto fields =
      std::make_tuple(required_field("version", &T::version), optional_field("url", &T::url),
                      optional_field("url_linux", &T::url_linux));
};

// The release signature that the description carries beside `url` (readers that know nothing
// of it skip it).
struct ReleaseSignatureField {
  std::optional<std::string> signature;
};
template <>
struct RecordTraits<ReleaseSignatureField> {
  using T = ReleaseSignatureField;
  static constexpr const char* name = "ReleaseSignatureField";
  static constexpr auto fields = std::make_tuple(optional_field("signature", &T::signature));
};

struct ReleaseDescription {
  RemoteVersionInfo info;
  std::optional<std::string> signature;  // base64 of an Ed25519 signature of the program file
};

// The description from the body of version.json, or the reader's error text.
std::variant<ReleaseDescription, ReadFailure> read_release_description(std::string_view body);

// The trimmed `url` when it is not blank, else the endpoint's default program file.
std::string update_download_url(const RemoteVersionInfo& info, std::string_view endpoint);

// The default program file below the endpoint, and the description's address.
std::string default_program_url(std::string_view endpoint);
std::string version_json_url(std::string_view endpoint);

// True for an absolute https address with a host.
bool is_https_address(std::string_view url);

}  // namespace bryl
