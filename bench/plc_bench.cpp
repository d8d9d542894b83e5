// One trigger-bit read per protocol against the PLC stand-in over a pseudo-terminal pair, with
// the stand-in holding each reply back by the wire time of the request and the reply at the
// line's speed. Real time per exchange beside that wire time; CPU time is the program's own
// share (frames, judging, the serial layer).
#include <benchmark/benchmark.h>

#include <memory>

#include "integration/plc_standin.h"
#include "services/plc/plc_exchange.h"
#include "services/plc/serial_link.h"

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
  auto port = open_serial_port(config, standin.ports());
  if (!port.ok()) {
    state.SkipWithError(port.error().display().c_str());
    return;
  }
  for (auto _ : state) {
    auto bit = read_plc_points(**port, config, {PlcPointKind::Input, 7, 1});
    if (!bit.ok() || !(*bit)[0]) {
      state.SkipWithError("trigger read failed");
      break;
    }
  }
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
