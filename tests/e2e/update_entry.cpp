// A window-less station for the end-to-end update run. It trusts the release key named by
// BRYL_TEST_RELEASE_KEY (a key made by the test), and on start appends "pid=N version=V" to the
// file named by BRYL_TEST_REPORT through the real get_app_version. When the file named by
// BRYL_TEST_APPLY_ONCE does not exist yet, it creates it and runs apply_app_update, appending
// "pid=N apply=ANSWER". It then serves its commands until the update ends it, or for at most
// 120 s. Built twice: as the running release and, with BRYL_TEST_APP_VERSION, as the next one.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/files.h"
#include "services/files/file_bytes.h"
#include "shell/headless/headless_backend.h"
#include "startup/run.h"

namespace {

std::string env_or_empty(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string run_call(bryl::shell::App& app, bryl::shell::HeadlessBackend* headless,
                     const std::string& name) {
  auto answer_line = std::make_shared<std::string>();
  bryl::shell::CommandCall call;
  call.name = name;
  call.respond = [headless, answer_line](bryl::CommandAnswer answer) {
    headless->post_to_main(
        [answer_line, answer = std::move(answer)] { *answer_line = answer.to_line(); });
  };
  app.handle_call(std::move(call));
  headless->run_until([&] { return !answer_line->empty(); });
  return *answer_line;
}

void report(const std::string& line) {
  const std::string path = env_or_empty("BRYL_TEST_REPORT");
  if (!path.empty()) {
    bryl::platform::append_to_file(path, "pid=" + std::to_string(::getpid()) + " " + line + "\n");
  }
}

}  // namespace

int main() {
  bryl::UpdaterState updater;
  updater.check_timeout = std::chrono::seconds(10);
  updater.download_timeout = std::chrono::seconds(60);
  if (auto key = bryl::read_file_bytes(env_or_empty("BRYL_TEST_RELEASE_KEY")); key.ok()) {
    updater.release_public_key_pem = key.value();
  }
  auto backend = std::make_unique<bryl::shell::HeadlessBackend>();
  auto* headless = backend.get();
  bryl::shell::AppContext context =
      bryl::build_context_on_large_stack(bryl::shell::generate_context);
#ifdef BRYL_TEST_APP_VERSION
  context.version = BRYL_TEST_APP_VERSION;
#endif
  bryl::shell::App app =
      bryl::assemble_app_builder({}, updater).build(std::move(context), std::move(backend));

  report("version=" + run_call(app, headless, "get_app_version"));
  const std::string once = env_or_empty("BRYL_TEST_APPLY_ONCE");
  if (!once.empty() && bryl::platform::create_new_file(once, "applied\n")) {
    report("apply=" + run_call(app, headless, "apply_app_update"));
  }
  // The update's exit ends the process from a runtime thread.
  std::this_thread::sleep_for(std::chrono::seconds(120));
  std::_Exit(3);
}
