// One trigger-bit read per protocol against the PLC stand-in over a pseudo-terminal pair, the way
// the trigger monitor reads it (`read_trigger_bit` on an open trigger session), with the stand-in
// holding each reply back by the wire time of the request and the reply at the line's speed.
// Real time per exchange beside that wire time; CPU time is the program's own share (the
// session, frames, judging, the serial layer).
#include <benchmark/benchmark.h>

#include <memory>

#include "integration/plc_standin.h"
#include "services/plc/trigger_session.h"
#include "state/plc_session_state.h"

namespace bryl {
namespace {

struct Line {
  const char* name;
  PlcProtocol protocol;
  int baud;
  int station;
  double wire_bytes;  // request + reply of one trigger read
};

constexpr Line kLines[] = {
    {"programming_port", PlcProtocol::ProgrammingPort, 9600, 0, 11 + 6},
    {"computer_link", PlcProtocol::ComputerLink, 9600, 0, 17 + 9},
    {"modbus_rtu", PlcProtocol::ModbusRtu, 19200, 1, 8 + 6},
};

void BM_TriggerExchange(benchmark::State& state) {
  const Line& line = kLines[state.range(0)];
  const bool wire = state.range(1) != 0;
  test::PlcStandInOptions options;
  options.protocol = line.name;
  options.station = line.station;
  options.baud = line.baud;
  options.wire_time = wire;
  test::PlcStandIn standin(options);
  if (!standin.failure.empty()) {
    state.SkipWithError(standin.failure.c_str());
    return;
  }
  standin.control("set X 7 1");
  PlcConfig config;
  config.port_name = standin.line();
  config.baud_rate = static_cast<std::uint32_t>(line.baud);
  config.data_bits = 8;
  config.stop_bits = 1;
  config.station_number = static_cast<std::uint8_t>(line.station);
  config.sum_check = true;
  config.timeout_ms = 400;
  config.protocol = line.protocol;
  config.use_trigger_check = true;
  config.trigger_input = "X7";
  PlcSessionState plc;
  plc.ports = std::shared_ptr<const platform::SerialPortEnumerator>(
      &standin.ports(), [](const platform::SerialPortEnumerator*) {});
  if (auto opened = open_trigger_session(plc, config); !opened.ok()) {
    state.SkipWithError(opened.error().display().c_str());
    return;
  }
  for (auto _ : state) {
    auto bit = read_trigger_bit(plc);
    if (!bit.ok() || !*bit) {
      state.SkipWithError("trigger read failed");
      break;
    }
  }
  close_trigger_session(plc);
  const double wire_ms = line.wire_bytes * 10 * 1000 / line.baud;
  state.SetLabel(std::string(line.name) + (wire ? ", wire time added" : ", no wire time"));
  state.counters["wire_ms"] = wire ? wire_ms : 0;
  state.counters["floor_ms"] = wire_ms + 5;
}
BENCHMARK(BM_TriggerExchange)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace
}  // namespace bryl
