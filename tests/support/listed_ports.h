// Port lists for tests: the named devices that exist right now, as a system list would show a
// plugged-in adapter; and an open port that answers nothing.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/serial_port.h"
#include "platform/serial_probe.h"

namespace bryl::test {

inline bool device_exists(const std::string& name) {
#ifdef _WIN32
  // A COM port is a device name, not a file; wine answers no name query for its mapped ports.
  return platform::serial_port_opens(name);
#else
  return std::filesystem::exists(name);
#endif
}

class ListedPorts : public platform::SerialPortEnumerator {
 public:
  explicit ListedPorts(std::vector<std::string> names) : names_(std::move(names)) {}
  Result<std::vector<platform::SerialPortListing>> list() const override {
    std::vector<platform::SerialPortListing> out;
    for (const auto& name : names_) {
      if (device_exists(name)) {
        out.push_back(
            {name, platform::SerialPortKind::Usb, std::string("Test"), std::string("Serial")});
      }
    }
    return out;
  }

 private:
  std::vector<std::string> names_;
};

inline std::shared_ptr<const platform::SerialPortEnumerator> listed_ports(
    std::vector<std::string> names) {
  return std::make_shared<ListedPorts>(std::move(names));
}

class SilentPort : public platform::SerialPort {
 public:
  Status discard_buffers() override { return ok_status(); }
  Status write_all(std::string_view) override { return ok_status(); }
  Status drain() override { return ok_status(); }
  Result<platform::SerialRead> read_some(char*, std::size_t) override {
    return platform::SerialRead{0, true};
  }
};

}  // namespace bryl::test
