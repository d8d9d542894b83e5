// Data of the application context compiled in from app/: the permission catalog, the
// capability of window "main" and the default window icon. Defined by a generated source.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace bryl::shell {

std::string_view permission_catalog_json();
std::string_view main_capability_json();

inline constexpr int kWindowIconSize = 32;
// 32 x 32 pixels, RGBA, rows from the top.
std::span<const std::uint8_t> default_window_icon_rgba();

}  // namespace bryl::shell
