// Percent-decoding of URL paths and repair of text that is not valid UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace bryl::shell {

// "%2E" becomes "."; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

// Each maximal invalid byte sequence becomes U+FFFD, as a lossy UTF-8 decoder does.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace bryl::shell
