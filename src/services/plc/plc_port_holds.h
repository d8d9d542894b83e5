// The PLC ports this program holds open right now (a trigger session, an I/O read, a test, an
// alert write), so that the status check never opens a port the program itself is using: on
// Windows that open would be refused, and a held port would read as gone.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "lib/result.h"
#include "platform/serial_port.h"
#include "services/plc/plc_config_records.h"

namespace bryl {

class PlcPortHolds {
 public:
  void hold(const std::string& port_name);
  void release(const std::string& port_name);
  bool is_held(const std::string& port_name) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::size_t> counts_;
};

// What opening a PLC port needs: the port list and the record of held ports.
struct PlcPortAccess {
  std::shared_ptr<const platform::SerialPortEnumerator> ports;
  std::shared_ptr<PlcPortHolds> holds;
};

// `open_serial_port` with the port recorded as held until the returned port is destroyed.
Result<std::unique_ptr<platform::SerialPort>> open_held_serial_port(const PlcConfig& config,
                                                                    const PlcPortAccess& access);

}  // namespace bryl
