/*
 * Implements the application's own commands and registers them. Four answer at once, from the app
 * context or from platform queries converted into the page's record types. kill_app runs as a task
 * that awaits the station shutdown before ending the process with code 0.
 */
#include "commands/app.h"

#include "commands/station_shutdown.h"
#include "platform/system_info.h"

namespace bryl {

Result<std::string> get_app_version(CommandEnv& env) {
  return env.app.context().version;
}

Result<PlatformInfo> get_platform_info(CommandEnv&) {
  return PlatformInfo{platform::os_name(), platform::label_printing_supported()};
}

Result<std::vector<LocalIp>> list_local_ips(CommandEnv&) {
  std::vector<LocalIp> out;
  for (auto& a : platform::list_ipv4_addresses()) out.push_back({a.name, a.ipv4});
  return out;
}

Result<std::vector<UsbDeviceInfo>> list_usb_devices(CommandEnv&) {
  // A failed platform query returns its error at once, and no list is built.
  BRYL_TRY(devices, platform::list_usb_devices());
  std::vector<UsbDeviceInfo> out;
  for (auto& d : devices) {
    // The vendor strings are moved out of the local platform list, which is not used again.
    out.push_back({d.vendor_id, d.product_id, d.bus_number, d.address, std::move(d.manufacturer),
                   std::move(d.product)});
  }
  return out;
}

asio::awaitable<Result<Unit>> kill_app(CommandEnv& env) {
  // The handle is copied into the coroutine frame before the suspension, so it does not depend on
  // env after the await.
  const shell::App app = env.app;
  co_await shut_down_station(app);
  app.exit(0);
}

std::vector<CommandEntry> app_commands() {
  return {
      at_once("get_app_version", get_app_version),
      at_once("get_platform_info", get_platform_info),
      at_once("list_local_ips", list_local_ips),
      at_once("list_usb_devices", list_usb_devices),
      as_task("kill_app", kill_app),
  };
}

}  // namespace bryl
