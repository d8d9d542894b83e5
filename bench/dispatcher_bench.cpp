// The dispatcher's cost per call, in-process, for a command that runs at once and for one that
// runs as a task (decoding, the runtime hop and the answer included).
#include <benchmark/benchmark.h>

#include <atomic>

#include "shell/headless/headless_backend.h"
#include "startup/dispatcher.h"
#include "startup/run.h"

namespace {

using namespace bryl;

// Builds the whole command set with a headless backend and a default context, so commands can be
// dispatched in-process with no window.
shell::App make_app() {
  return assemble_app_builder().build(shell::AppContext{},
                                      std::make_unique<shell::HeadlessBackend>());
}

void BM_AtOnceCommand(benchmark::State& state) {
  auto app = make_app();
  for (auto _ : state) {
    // The callback only sinks the answer so the work that produces it cannot be optimised away.
    shell::CommandCall call{"get_app_version", nlohmann::ordered_json::object(),
                            [](CommandAnswer a) { benchmark::DoNotOptimize(a); }};
    dispatch_command(app, call);
  }
}
BENCHMARK(BM_AtOnceCommand);

Result<std::string> echo(CommandEnv&, std::string v) {
  return v;
}
asio::awaitable<Result<std::string>> echo_task(CommandEnv&, std::string v) {
  co_return v;
}

void BM_TaskCommand(benchmark::State& state) {
  auto app = make_app();
  // as_task wraps echo_task with one string argument read from the "ip" field. The entry is run
  // directly rather than looked up by name.
  auto entry = as_task("test_read_keyence", echo_task, Arg<std::string>{"ip"});
  const auto args = nlohmann::ordered_json::parse(R"({"ip":"127.0.0.1"})");
  std::atomic<bool> done{false};
  // The task answers on the runtime, so each iteration spins on done until the callback has stored
  // true. The release/acquire pair orders the callback's writes before the next iteration.
  for (auto _ : state) {
    // Reset before each call so the spin waits for this call's answer, not the previous one.
    done = false;
    shell::CommandCall call{"test_read_keyence", args, [&](CommandAnswer a) {
                              benchmark::DoNotOptimize(a);
                              done.store(true, std::memory_order_release);
                            }};
    entry.run(app, call);
    while (!done.load(std::memory_order_acquire)) {
    }
  }
}
BENCHMARK(BM_TaskCommand);

void BM_AtOnceWithArgument(benchmark::State& state) {
  auto app = make_app();
  auto entry = at_once("test_records_path", echo, Arg<std::string>{"path"});
  const auto args = nlohmann::ordered_json::parse(R"({"path":"\\\\server\\share"})");
  for (auto _ : state) {
    shell::CommandCall call{"test_records_path", args,
                            [](CommandAnswer a) { benchmark::DoNotOptimize(a); }};
    entry.run(app, call);
  }
}
BENCHMARK(BM_AtOnceWithArgument);

}  // namespace

// BENCHMARK_MAIN defines main(), which runs every registered benchmark.
BENCHMARK_MAIN();
