// bryl-invoke NAME [JSON]: runs one command through the real dispatcher on a window-less
// application and prints each emitted event, then the answer, as one JSON line each.
// `--bytes NAME TEXT` sends TEXT as a raw byte body instead of a JSON object.
// `--stdin` runs one command per input line ("NAME" or "NAME JSON") in the same process;
// `--start` before it first runs the station's start-up and waits for the first connect attempt.
// Standard output holds only those lines: the program's own console lines go to standard error.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "lib/answer.h"
#include "platform/console.h"
#include "platform/sql_client.h"
#include "shell/headless/headless_backend.h"
#include "startup/run.h"

namespace {

std::mutex out_mutex;
// Set once, before the first thread.
std::FILE* protocol_out = stdout;

void print_line(const std::string& line) {
  std::lock_guard lock(out_mutex);
  std::fwrite(line.data(), 1, line.size(), protocol_out);
  std::fputc('\n', protocol_out);
  std::fflush(protocol_out);
}

int usage() {
  std::fprintf(stderr,
               "usage: bryl-invoke NAME [JSON]\n       bryl-invoke --bytes NAME TEXT\n"
               "       bryl-invoke [--start] --stdin\n");
  return 2;
}

// The watchdog's first status event ends its first connect attempt, whatever the outcome.
std::atomic<bool> first_db_status_seen{false};

// Runs one call and waits for its answer; true when it succeeded.
bool run_call(bryl::shell::App& app, bryl::shell::HeadlessBackend* headless,
              bryl::shell::CommandCall call) {
  auto answered = std::make_shared<bool>(false);
  auto ok = std::make_shared<bool>(false);
  call.respond = [headless, answered, ok](bryl::CommandAnswer answer) {
    headless->post_to_main([answered, ok, answer = std::move(answer)] {
      print_line(answer.to_line());
      *ok = answer.ok;
      *answered = true;
    });
  };
  app.handle_call(std::move(call));
  headless->run_until([&] { return *answered; });
  return *ok;
}

// "NAME" or "NAME JSON"; a line that cannot be a call is answered with an error line.
bool run_session(bryl::shell::App& app, bryl::shell::HeadlessBackend* headless) {
  bool all_ok = true;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    const std::size_t blank = line.find(' ');
    bryl::shell::CommandCall call;
    call.name = line.substr(0, blank);
    if (blank != std::string::npos) {
      try {
        call.body = nlohmann::ordered_json::parse(line.substr(blank + 1));
      } catch (const std::exception& e) {
        print_line(bryl::CommandAnswer::failure(
                       std::string("bryl-invoke: the arguments are not JSON: ") + e.what())
                       .to_line());
        all_ok = false;
        continue;
      }
    }
    all_ok = run_call(app, headless, std::move(call)) && all_ok;
  }
  return all_ok;
}

}  // namespace

int main(int argc, char** argv) {
  using nlohmann::ordered_json;
  // A caller reads the session line by line; the watchdog's lines must not land among the answers.
  if (std::FILE* taken = bryl::platform::take_standard_output()) protocol_out = taken;
  // It changes the environment, so it goes before the first thread.
  if (auto prepared = bryl::platform::prepare_sql_client(); !prepared.ok()) {
    std::fprintf(stderr, "bryl-invoke: %s\n", prepared.error().display().c_str());
  }
  const bool start = argc > 1 && std::strcmp(argv[1], "--start") == 0;
  const int session_at = start ? 2 : 1;
  const bool session = argc == session_at + 1 && std::strcmp(argv[session_at], "--stdin") == 0;
  if (start && !session) return usage();
  if (session) {
    auto backend = std::make_unique<bryl::shell::HeadlessBackend>(
        [](const std::string& event, const std::string& payload) {
          if (event == "db-status-changed") first_db_status_seen = true;
          print_line("{\"event\":" + bryl::dump_compact(event) + ",\"payload\":" + payload + "}");
        });
    auto* headless = backend.get();
    bryl::shell::App app = bryl::assemble_app_builder().build(
        bryl::build_context_on_large_stack(bryl::shell::generate_context), std::move(backend));
    if (start && app.hooks().setup) {
      app.hooks().setup(app);
      // The connect is bounded by its own time-outs; this only keeps a stuck start from hanging.
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
      while (!first_db_status_seen && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    const bool ok = run_session(app, headless);
    std::fflush(nullptr);
    std::_Exit(ok ? 0 : 1);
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
