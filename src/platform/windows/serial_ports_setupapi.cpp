// The port list from SetupAPI: the present devices of the Ports class with a port name, their kind
// from the bus enumerator that found them.
#include <initguid.h>

#include <devguid.h>

#include "platform/serial_port.h"
#include "platform/windows/setupapi_devices.h"
#include "platform/windows/win32_text.h"

namespace bryl::platform {

namespace {

bool starts_with(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

SerialPortKind kind_of(const std::string& instance_id) {
  // USB serial adapters are enumerated by "USB" or by their driver's own bus ("FTDIBUS").
  if (starts_with(instance_id, "USB\\") || starts_with(instance_id, "FTDIBUS\\")) {
    return SerialPortKind::Usb;
  }
  if (starts_with(instance_id, "PCI\\")) return SerialPortKind::Pci;
  if (starts_with(instance_id, "BTHENUM\\")) return SerialPortKind::Bluetooth;
  return SerialPortKind::Other;
}

class SetupApiSerialPorts final : public SerialPortEnumerator {
 public:
  Result<std::vector<SerialPortListing>> list() const override {
    std::vector<DeviceRecord> records;
    if (!list_present_devices(nullptr, &GUID_DEVCLASS_PORTS, records)) {
      return AppError::message("the port list cannot be read: " + win32_error_text(GetLastError()));
    }
    std::vector<SerialPortListing> ports;
    for (const auto& record : records) {
      // Printer ports (LPT) share the class; only COM ports are serial ports.
      if (!record.port_name || !starts_with(*record.port_name, "COM")) continue;
      SerialPortListing listing;
      listing.name = *record.port_name;
      listing.kind = kind_of(record.instance_id);
      if (listing.kind == SerialPortKind::Usb) {
        listing.manufacturer = record.manufacturer;
        listing.product = record.description;
      }
      ports.push_back(std::move(listing));
    }
    return ports;
  }
};

}  // namespace

const SerialPortEnumerator& system_serial_ports() {
  static const SetupApiSerialPorts ports;
  return ports;
}

}  // namespace bryl::platform
