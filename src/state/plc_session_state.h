// PlcSessionState: the PLC online flag, the trigger monitor's generation counter, the open
// trigger session behind one lock, the ports the program holds and the alert output it switched
// on. Every member is shared, so a copy (the monitor thread keeps one) sees the same state.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lib/fair_mutex.h"
#include "platform/serial_port.h"
#include "services/plc/plc_config_records.h"
#include "services/plc/plc_port_holds.h"

namespace bryl {

// One serial port kept open to the PLC with the trigger input it watches, shared by its openers.
struct TriggerSession {
  std::string port_name;  // normalised
  std::string trigger;    // as configured, trimmed
  PlcConfig config;       // of the first opener, port name normalised
  std::unique_ptr<platform::SerialPort> port;
  std::uint64_t ref_count = 1;
  std::uint64_t trigger_bit = 0;
};

struct PlcTriggerSlot {
  // Fair, so that an alert write or a command gets in right after the monitor's current poll.
  FairMutex mutex;
  // Read and replaced only while `mutex` is held.
  std::optional<TriggerSession> session;
};

// The alert point the program has switched on and not yet off, with the settings it used, so
// that the end of the program can switch it off.
struct PlcAlertLatch {
  std::mutex mutex;
  std::optional<PlcConfig> config;
  std::string point;
};

// The trigger monitor threads the state has started. A start does not wait for the monitor it
// ends: that one is joined by a later start once it has ended, by `join_trigger_monitors` or,
// at the latest, when the last copy of the state goes.
struct PlcMonitorThreads {
  struct Started {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended;
  };
  std::mutex mutex;
  std::vector<Started> started;
  // Ends whatever still runs before joining it.
  std::shared_ptr<std::atomic<std::uint64_t>> generation;

  explicit PlcMonitorThreads(std::shared_ptr<std::atomic<std::uint64_t>> counter)
      : generation(std::move(counter)) {}
  ~PlcMonitorThreads();
  PlcMonitorThreads(const PlcMonitorThreads&) = delete;
  PlcMonitorThreads& operator=(const PlcMonitorThreads&) = delete;
};

struct PlcSessionState {
  std::shared_ptr<std::atomic<bool>> online = std::make_shared<std::atomic<bool>>(false);
  // A running trigger monitor ends once this differs from the value it started with.
  std::shared_ptr<std::atomic<std::uint64_t>> generation =
      std::make_shared<std::atomic<std::uint64_t>>(0);
  std::shared_ptr<PlcTriggerSlot> trigger = std::make_shared<PlcTriggerSlot>();
  std::shared_ptr<PlcPortHolds> holds = std::make_shared<PlcPortHolds>();
  std::shared_ptr<PlcAlertLatch> alert = std::make_shared<PlcAlertLatch>();
  // Not handed to the monitor threads themselves, so that the state's end can join them.
  std::shared_ptr<PlcMonitorThreads> monitors = std::make_shared<PlcMonitorThreads>(generation);
  // The machine's port list; tests and stand-in stations add pseudo-terminals.
  std::shared_ptr<const platform::SerialPortEnumerator> ports = system_port_list();

  PlcPortAccess port_access() const { return {ports, holds}; }

  static std::shared_ptr<const platform::SerialPortEnumerator> system_port_list() {
    // The system's list lives for the whole process.
    return {&platform::system_serial_ports(), [](const platform::SerialPortEnumerator*) {}};
  }
};

inline PlcMonitorThreads::~PlcMonitorThreads() {
  generation->fetch_add(1);
  for (auto& s : started) {
    // A monitor thread may itself hold the last handle on the application that owns the state.
    if (s.thread.get_id() == std::this_thread::get_id()) {
      s.thread.detach();
    } else if (s.thread.joinable()) {
      s.thread.join();
    }
  }
}

inline PlcSessionState create_plc_session_state() {
  return PlcSessionState{};
}

}  // namespace bryl
