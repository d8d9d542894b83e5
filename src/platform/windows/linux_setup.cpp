#include "platform/linux_setup.h"

namespace bryl::platform {

// The serial-access and netplan set-up are Linux's; Windows answers them with fixed texts.
bool linux_setup_supported() {
  return false;
}
std::string current_user_name() {
  return {};
}
std::optional<GroupEntry> group_by_name(const std::string&) {
  return std::nullopt;
}
std::optional<GroupEntry> group_by_id(std::uint32_t) {
  return std::nullopt;
}
std::optional<std::uint32_t> device_group(const std::string&) {
  return std::nullopt;
}
std::optional<std::uint32_t> user_primary_group(const std::string&) {
  return std::nullopt;
}
std::vector<std::uint32_t> process_groups() {
  return {};
}
std::vector<NetworkAdapter> list_wired_adapters() {
  return {};
}

}  // namespace bryl::platform
