// A program made of the real shell, window backend and page, with a handful of commands of its
// own, for the window tests and benchmarks. It refuses native close requests as the station
// program does.
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "shell/app.h"
#include "shell/context.h"
#include "shell/webkitgtk/window_backend.h"

namespace {

using bryl::CommandAnswer;
using nlohmann::ordered_json;
namespace shell = bryl::shell;

struct Records {
  std::mutex mutex;
  bool first_call_reported = false;
  std::vector<std::chrono::steady_clock::time_point> version_calls;
  std::vector<ordered_json> page_events;
};

bool handle(const std::shared_ptr<Records>& records, shell::App& app, shell::CommandCall& call) {
  const auto* args = std::get_if<ordered_json>(&call.body);
  if (call.name == "get_app_version") {
    {
      std::lock_guard lock(records->mutex);
      records->version_calls.push_back(std::chrono::steady_clock::now());
      // The page root asks for the version once it has rendered: the start-up benchmark's mark.
      if (!records->first_call_reported) {
        records->first_call_reported = true;
        std::printf("first-call\n");
        std::fflush(stdout);
      }
    }
    call.respond(CommandAnswer::success(app.context().version));
    return true;
  }
  if (call.name == "kill_app") app.exit(0);
  if (call.name == "check_db_status") {
    // Offline, as the station answers with no database set: the page then rests on its home
    // screen instead of behind an alert that the command is missing.
    call.respond(CommandAnswer::success(false));
    return true;
  }
  if (call.name == "call_gaps_us") {
    // Gaps between consecutive get_app_version calls: one page round trip each when the page
    // calls in a loop.
    ordered_json gaps = ordered_json::array();
    std::lock_guard lock(records->mutex);
    for (std::size_t i = 1; i < records->version_calls.size(); ++i) {
      gaps.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(
                         records->version_calls[i] - records->version_calls[i - 1])
                         .count() /
                     1000.0);
    }
    records->version_calls.clear();
    call.respond(CommandAnswer::success(std::move(gaps)));
    return true;
  }
  if (call.name == "emit_from_worker" && args != nullptr) {
    // Answers first, then emits from another thread, as a task command would.
    std::string event = args->value("event", "");
    ordered_json payload = args->contains("payload") ? (*args)["payload"] : ordered_json();
    auto respond = std::move(call.respond);
    std::thread([app, event, payload, respond] {
      respond(CommandAnswer::success(nullptr));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      app.emit(event, payload);
    }).detach();
    return true;
  }
  if (call.name == "emit_now" && args != nullptr) {
    // Emits before answering, so that the page's time from call to repaint holds one page-to-
    // back-end leg and the event's way back, as a status task's emit would.
    app.emit(args->value("event", ""),
             args->contains("payload") ? (*args)["payload"] : ordered_json());
    call.respond(CommandAnswer::success(nullptr));
    return true;
  }
  if (call.name == "page_events_seen") {
    std::lock_guard lock(records->mutex);
    call.respond(CommandAnswer::success(ordered_json(records->page_events)));
    return true;
  }
  return false;
}

}  // namespace

int main() {
  auto records = std::make_shared<Records>();
  shell::AppBuilder builder;
  builder.plugin_opener(true).plugin_dialog();
  builder.on_window_event([](const shell::WindowHandle&, shell::WindowEvent& event) {
    if (event.kind() == shell::WindowEvent::Kind::CloseRequested) event.prevent_close();
  });
  builder.setup([records](shell::App& app) {
    app.listen("e2e-page-event", [records](const ordered_json& payload) {
      std::lock_guard lock(records->mutex);
      records->page_events.push_back(payload);
    });
  });
  builder.invoke_handler(
      [records](shell::App& app, shell::CommandCall& call) { return handle(records, app, call); });

  auto context = shell::generate_context();
  if (!context) {
    std::fprintf(stderr, "creating the application context failed: %s\n",
                 context.error().display().c_str());
    return 101;
  }
  shell::App app = builder.build(std::move(context).value(), shell::make_window_backend());
  auto status = app.backend().run(app);
  std::fprintf(stderr, "running the application failed: %s\n",
               status ? "the event loop ended" : status.error().display().c_str());
  return 1;
}
