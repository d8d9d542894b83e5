// Where this line's update server is: `update_server.json` in the Configuration folder, so that
// the configuration copy carries it to every station of the line.
#pragma once

#include <optional>
#include <string>

#include "lib/json_record.h"
#include "services/settings/program_files.h"

namespace bryl {

struct UpdateServerSetting {
  std::optional<std::string> url;  // "https://host", no path
};
template <>
struct RecordTraits<UpdateServerSetting> {
  using T = UpdateServerSetting;
  static constexpr const char* name = "UpdateServerSetting";
  static constexpr auto fields = std::make_tuple(optional_field("url", &T::url));
};

// The endpoint from the file's text: none while the address is absent or blank; an address
// that is not https is refused.
Result<std::optional<std::string>> parse_update_endpoint(const std::string& text);

// The endpoint of this station: none while the file is missing or its address is blank.
Result<std::optional<std::string>> read_update_endpoint();

}  // namespace bryl
