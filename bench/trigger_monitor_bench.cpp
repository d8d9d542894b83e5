// The trigger monitor's poll period per protocol against the PLC stand-in, with the stand-in
// holding each reply back by its wire time: a train of pulses that change the input on every
// read, timed from its first to its last read, beside the floor of wire time plus the 5 ms pause.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "integration/plc_standin.h"
#include "services/plc/plc_config_file.h"
#include "services/plc/trigger_monitor.h"
#include "state/plc_session_state.h"

namespace bryl {
namespace {

using Clock = std::chrono::steady_clock;

// One serial line setup per protocol, picked by the benchmark's range argument as an index into
// kLines.
struct Line {
  const char* name;
  PlcProtocol protocol;
  int baud;
  int station;
  // Counted in bytes of 10 bits each (start bit, 8 data bits, no parity, stop bit), which is how
  // the floor is derived after the loop.
  double wire_bytes;  // request + reply of one trigger read
};

// Three entries, so DenseRange(0, 2) below runs each protocol once per repetition.
constexpr Line kLines[] = {
    {"programming_port", PlcProtocol::ProgrammingPort, 9600, 0, 11 + 6},
    {"computer_link", PlcProtocol::ComputerLink, 9600, 0, 17 + 9},
    {"modbus_rtu", PlcProtocol::ModbusRtu, 19200, 1, 8 + 6},
};

// Each pulse changes the input twice, so one train is timed over 2 * 250 = 500 reads.
constexpr int kPulses = 250;

void BM_TriggerMonitorPollPeriod(benchmark::State& state) {
  const Line& line = kLines[state.range(0)];
  test::PlcStandInFolder folder;
  // The file and the three variables are set before the config is stored and the monitor started
  // below.
  std::ofstream(folder / "bryl").put('\n');
  ::setenv("APPIMAGE", (folder / "bryl").c_str(), 1);
  ::setenv("COMPUTERNAME", "BENCH-PC", 1);
  ::setenv("LOCALAPPDATA", (folder / "cache").c_str(), 1);
  test::PlcStandInOptions options;
  options.protocol = line.name;
  options.station = line.station;
  options.baud = line.baud;
  // Without the held-back replies the measured period would leave out the serial transfer that
  // floor_ms counts.
  options.wire_time = true;
  test::PlcStandIn standin(options);
  if (!standin.failure.empty()) {
    state.SkipWithError(standin.failure.c_str());
    return;
  }
  PlcConfig config = default_plc_config();
  config.port_name = standin.line();
  config.baud_rate = static_cast<std::uint32_t>(line.baud);
  config.data_bits = 8;
  config.parity = PlcParity::None;
  config.station_number = static_cast<std::uint8_t>(line.station);
  config.protocol = line.protocol;
  config.use_trigger_check = true;
  config.trigger_input = "X7";
  if (auto stored = store_plc_config(config); !stored.ok()) {
    state.SkipWithError(stored.error().display().c_str());
    return;
  }
  PlcSessionState plc;
  plc.ports = std::shared_ptr<const platform::SerialPortEnumerator>(
      &standin.ports(), [](const platform::SerialPortEnumerator*) {});
  // Held through a shared_ptr so that every copy of the emitter keeps the counter alive on its
  // own.
  auto events = std::make_shared<std::atomic<int>>(0);
  Emitter emit = [events](const std::string&, const nlohmann::ordered_json&) { ++*events; };
  if (auto started = start_trigger_monitor(plc, emit); !started.ok()) {
    state.SkipWithError(started.error().display().c_str());
    return;
  }
  for (auto _ : state) {
    events->store(0);
    // The train toggles the same input the config watches (X7), kPulses times.
    standin.control("train X 7 " + std::to_string(kPulses) + " 1");
    const auto start = Clock::now();
    // Polling every 20 ms can overshoot the train's end by up to 20 ms, which is at most 20 / 500
    // = 0.04 ms added to period_ms.
    while (standin.control("train?") != "0")
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // The time is given in seconds because UseManualTime is set below.
    state.SetIterationTime(ms / 1000);
    state.counters["period_ms"] = ms / (2 * kPulses);
  }
  plc.generation->fetch_add(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // For programming_port this gives 17 * 10 * 1000 / 9600 ≈ 17.7 ms, so floor_ms ≈ 22.7. For
  // modbus_rtu it gives 14 * 10 * 1000 / 19200 ≈ 7.3 ms.
  const double wire_ms = line.wire_bytes * 10 * 1000 / line.baud;
  state.SetLabel(line.name);
  state.counters["floor_ms"] = wire_ms + 5;
  state.counters["events"] = events->load();
}
// One iteration means one train per run, so events counts the emits of that single train. The
// three repetitions give three timings per protocol.
BENCHMARK(BM_TriggerMonitorPollPeriod)
    ->DenseRange(0, 2)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bryl
