// The argument body of one call of the page.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <variant>
#include <vector>

namespace bryl {

// The page normally sends a JSON object; the channel can also carry raw bytes, which no
// command accepts.
using CallBody = std::variant<nlohmann::ordered_json, std::vector<std::uint8_t>>;

}  // namespace bryl
