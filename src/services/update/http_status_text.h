// A status code as "404 Not Found": the code, a blank and the standard reason phrase.
#pragma once

#include <string>

namespace bryl {

std::string describe_http_status(int code);

}  // namespace bryl
