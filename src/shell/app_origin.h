// Answers the webview's requests on the application's own origin from the page assets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.h"
#include "shell/page_assets.h"

namespace bryl::shell {

struct PageAnswer {
  std::vector<std::uint8_t> body;
  std::string content_type;
  std::string found_path;                 // the asset path that answered, after the fallbacks
  std::optional<std::string> csp_header;  // never set: no policy is configured
};

// `request_path` is the path of the request's URL, still percent-encoded.
Result<PageAnswer> answer_app_request(const PageAssets& assets, std::string_view request_path);

}  // namespace bryl::shell
