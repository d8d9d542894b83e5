// Content types by file name, for the page's own origin and for the asset protocol.
#pragma once

#include <string>
#include <string_view>

namespace bryl::shell {

// "text/html" for "a.html", "text/javascript" for "x.js", ...; "application/octet-stream" when
// the kind is unknown.
std::string content_type_for(std::string_view file_name);

}  // namespace bryl::shell
