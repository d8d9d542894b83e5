/*
 * Counts how many times the program currently holds each port name open. This lets the status
 * check tell the program's own use from an absent port. open_held_serial_port records the hold
 * before opening and wraps the opened port in a forwarding object whose destruction releases the
 * hold. A failed open releases the hold at once. One mutex guards all counts.
 */
#include "services/plc/plc_port_holds.h"

#include "services/plc/serial_link.h"

namespace bryl {

namespace {

// Forwards to the open port and releases the hold when the port closes.
class HeldSerialPort final : public platform::SerialPort {
 public:
  HeldSerialPort(std::unique_ptr<platform::SerialPort> port, std::shared_ptr<PlcPortHolds> holds,
                 std::string name)
      : port_(std::move(port)), holds_(std::move(holds)), name_(std::move(name)) {}
  ~HeldSerialPort() override {
    // The device is closed before the hold is dropped, so the name is never reported free while
    // the port is still open.
    port_.reset();
    holds_->release(name_);
  }
  HeldSerialPort(const HeldSerialPort&) = delete;
  HeldSerialPort& operator=(const HeldSerialPort&) = delete;

  Status discard_buffers() override { return port_->discard_buffers(); }
  Status write_all(std::string_view bytes) override { return port_->write_all(bytes); }
  Status drain() override { return port_->drain(); }
  Result<platform::SerialRead> read_some(char* buffer, std::size_t capacity) override {
    return port_->read_some(buffer, capacity);
  }

 private:
  std::unique_ptr<platform::SerialPort> port_;
  std::shared_ptr<PlcPortHolds> holds_;
  std::string name_;
};

}  // namespace

void PlcPortHolds::hold(const std::string& port_name) {
  std::lock_guard lock(mutex_);
  // A count, not a flag: two overlapping holders of one name keep it held until both have
  // released.
  ++counts_[port_name];
}

void PlcPortHolds::release(const std::string& port_name) {
  std::lock_guard lock(mutex_);
  auto it = counts_.find(port_name);
  // Releasing a name that is not held does nothing, so a count never drops below zero.
  if (it == counts_.end()) return;
  if (--it->second == 0) counts_.erase(it);
}

bool PlcPortHolds::is_held(const std::string& port_name) const {
  std::lock_guard lock(mutex_);
  return counts_.contains(port_name);
}

Result<std::unique_ptr<platform::SerialPort>> open_held_serial_port(const PlcConfig& config,
                                                                    const PlcPortAccess& access) {
  const auto& holds = access.holds;
  // Normalised so the recorded name matches the normalised name the status check looks up.
  const std::string name = normalize_port_name(config.port_name);
  // Recorded before the open, so that a status check running meanwhile already stays away.
  holds->hold(name);
  auto port = open_serial_port(config, *access.ports);
  if (!port.ok()) {
    holds->release(name);
    return std::move(port).error();
  }
  return std::unique_ptr<platform::SerialPort>(
      std::make_unique<HeldSerialPort>(std::move(port).value(), holds, name));
}

}  // namespace bryl
