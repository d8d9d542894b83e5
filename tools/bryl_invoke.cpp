// bryl-invoke NAME [JSON]: runs one command through the real dispatcher on a window-less
// application and prints each emitted event, then the answer, as one JSON line each.
// `--bytes NAME TEXT` sends TEXT as a raw byte body instead of a JSON object.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>

#include "lib/answer.h"
#include "startup/run.h"
#include "platform/sql_client.h"
#include "shell/headless/headless_backend.h"

namespace {

std::mutex out_mutex;

void print_line(const std::string& line) {
  std::lock_guard lock(out_mutex);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

int usage() {
  std::fprintf(stderr, "usage: bryl-invoke NAME [JSON]\n       bryl-invoke --bytes NAME TEXT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using nlohmann::ordered_json;
  // It changes the environment, so it goes before the first thread.
  if (auto prepared = bryl::platform::prepare_sql_client(); !prepared.ok()) {
    std::fprintf(stderr, "bryl-invoke: %s\n", prepared.error().display().c_str());
  }
  bool bytes = argc > 1 && std::strcmp(argv[1], "--bytes") == 0;
  int first = bytes ? 2 : 1;
  if (argc <= first || argc > first + 2) return usage();

  bryl::shell::CommandCall call;
  call.name = argv[first];
  if (bytes) {
    std::string text = argc > first + 1 ? argv[first + 1] : "";
    call.body = std::vector<std::uint8_t>(text.begin(), text.end());
  } else if (argc > first + 1) {
    try {
      call.body = ordered_json::parse(argv[first + 1]);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "bryl-invoke: the arguments are not JSON: %s\n", e.what());
      return 2;
    }
  }

  auto backend = std::make_unique<bryl::shell::HeadlessBackend>(
      [](const std::string& event, const std::string& payload) {
        print_line("{\"event\":" + bryl::dump_compact(event) + ",\"payload\":" + payload + "}");
      });
  auto* headless = backend.get();
  bryl::shell::App app = bryl::assemble_app_builder().build(
      bryl::build_context_on_large_stack(bryl::shell::generate_context), std::move(backend));

  bool answered = false;
  bool ok = false;
  call.respond = [headless, &answered, &ok](bryl::CommandAnswer answer) {
    headless->post_to_main([&answered, &ok, answer = std::move(answer)] {
      print_line(answer.to_line());
      ok = answer.ok;
      answered = true;
    });
  };
  app.handle_call(std::move(call));
  headless->run_until([&] { return answered; });
  std::fflush(nullptr);
  // Background tasks may still hold the runtime; leave without tearing it down.
  std::_Exit(ok ? 0 : 1);
}
