// Port lists for tests: the named devices that exist right now, as a system list would show a
// plugged-in adapter; and an open port that answers nothing.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/serial_port.h"

namespace bryl::test {

class ListedPorts : public platform::SerialPortEnumerator {
 public:
  explicit ListedPorts(std::vector<std::string> names) : names_(std::move(names)) {}
  Result<std::vector<platform::SerialPortListing>> list() const override {
    std::vector<platform::SerialPortListing> out;
    for (const auto& name : names_) {
      if (std::filesystem::exists(name)) {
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
