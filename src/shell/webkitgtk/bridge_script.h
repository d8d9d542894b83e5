// The script the shell puts into every page: the bridge object `__BRYL__` (commands, event
// callbacks, the asset URL conversion), the drag-region handling and, when asked, the opener's
// link interception.
#pragma once

#include <string>
#include <string_view>

namespace bryl::shell::webkitgtk {

inline constexpr std::string_view kMessageHandler = "bryl";
inline constexpr std::string_view kDragRegionAttribute = "data-bryl-drag-region";

std::string bridge_script(std::string_view window_label, bool opener_links);

}  // namespace bryl::shell::webkitgtk
