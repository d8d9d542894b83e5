/*
 * Lists the machine's serial ports by asking udev for every device in the tty subsystem and
 * keeping those that have a hardware parent, labelled USB, PCI or Bluetooth by their ancestry.
 * RAII wrappers release each udev object on every return path. Lines named in an environment
 * variable are then appended if their paths exist, so pseudo-terminals can appear too. One
 * enumerator object, built on first use, serves every caller.
 */
#include <libudev.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/os_error_text.h"
#include "platform/program_path.h"
#include "platform/serial_port.h"

namespace bryl::platform {

namespace {

// One deleter serves all three udev handle types by overload, so UdevPtr<T> picks the matching
// unref call from T.
struct UdevDeleter {
  void operator()(udev* u) const { udev_unref(u); }
  void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
  void operator()(udev_device* d) const { udev_device_unref(d); }
};
template <class T>
using UdevPtr = std::unique_ptr<T, UdevDeleter>;

std::optional<std::string> text_of(const char* value) {
  if (!value) return std::nullopt;
  return std::string(value);
}

// A device without a subsystem compares as empty, so the ancestor walk below just moves past it.
std::string_view subsystem_of(udev_device* device) {
  const char* s = udev_device_get_subsystem(device);
  return s ? s : "";
}

// The tty's nearest hardware parent decides its kind; a tty without one (a virtual console, a
// pseudo-terminal) is no serial port.
std::optional<SerialPortListing> listing_of(udev_device* tty) {
  const char* node = udev_device_get_devnode(tty);
  udev_device* parent = udev_device_get_parent(tty);
  if (!node || !parent) return std::nullopt;
  // Legacy 8250 ports exist on every PC whether wired or not; type 0 means no UART behind it.
  if (const char* type = udev_device_get_sysattr_value(tty, "type");
      type && std::strcmp(type, "0") == 0) {
    return std::nullopt;
  }
  SerialPortListing listing;
  listing.name = node;
  // A USB ancestor wins over any PCI controller it sits on, which is why it is checked before the
  // walk up the tree.
  if (udev_device* usb = udev_device_get_parent_with_subsystem_devtype(tty, "usb", "usb_device")) {
    listing.kind = SerialPortKind::Usb;
    listing.manufacturer = text_of(udev_device_get_sysattr_value(usb, "manufacturer"));
    listing.product = text_of(udev_device_get_sysattr_value(usb, "product"));
    return listing;
  }
  // Walks up from the nearest parent, and the first pci or bluetooth subsystem found decides; a
  // tty with neither keeps the kind a fresh SerialPortListing starts with.
  for (udev_device* up = parent; up; up = udev_device_get_parent(up)) {
    const std::string_view subsystem = subsystem_of(up);
    if (subsystem == "pci") {
      listing.kind = SerialPortKind::Pci;
      return listing;
    }
    if (subsystem == "bluetooth") {
      listing.kind = SerialPortKind::Bluetooth;
      return listing;
    }
  }
  return listing;
}

// A stand-in station (the demo, the window tests) runs its PLC on a pseudo-terminal, which udev
// never lists; the variable names such lines, and each is listed while it exists.
void add_stand_in_ports(std::vector<SerialPortListing>& ports) {
  const auto names = env_bytes("BRYL_STANDIN_SERIAL_PORTS");
  if (!names) return;
  std::string_view rest = *names;
  while (!rest.empty()) {
    // Splits on ':'. With "a::b" the empty middle name is skipped, and a path that does not exist
    // or cannot be checked is left out.
    const auto colon = rest.find(':');
    const std::string name(rest.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    std::error_code ec;
    if (name.empty() || !std::filesystem::exists(name, ec)) continue;
    ports.push_back({name, SerialPortKind::Usb, std::string("Stand-in"), std::string("PLC line")});
  }
}

class UdevSerialPorts final : public SerialPortEnumerator {
 public:
  Result<std::vector<SerialPortListing>> list() const override {
    UdevPtr<udev> context(udev_new());
    // udev_new and udev_enumerate_new report failure through errno, while the two later calls
    // return a negative errno value, hence -rc.
    if (!context) return AppError::message("udev is not available: " + os_error_text(errno));
    UdevPtr<udev_enumerate> scan(udev_enumerate_new(context.get()));
    if (!scan) return AppError::message("udev enumeration failed: " + os_error_text(errno));
    if (int rc = udev_enumerate_add_match_subsystem(scan.get(), "tty"); rc < 0) {
      return AppError::message("udev enumeration failed: " + os_error_text(-rc));
    }
    if (int rc = udev_enumerate_scan_devices(scan.get()); rc < 0) {
      return AppError::message("udev enumeration failed: " + os_error_text(-rc));
    }
    std::vector<SerialPortListing> ports;
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(scan.get())) {
      UdevPtr<udev_device> tty(
          udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
      // A device that vanished between the scan and this lookup is skipped rather than failing the
      // whole list.
      if (!tty) continue;
      if (auto listing = listing_of(tty.get())) ports.push_back(std::move(*listing));
    }
    add_stand_in_ports(ports);
    return ports;
  }
};

}  // namespace

const SerialPortEnumerator& system_serial_ports() {
  static const UdevSerialPorts ports;
  return ports;
}

}  // namespace bryl::platform
