// A window-less shell backend: events go to a sink, main-thread jobs to a queue that the
// caller's thread drains. Used by the command driver, tests and benchmarks.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "shell/app.h"

namespace bryl::shell {

class HeadlessBackend : public ShellBackend {
 public:
  using EventSink = std::function<void(const std::string& event, const std::string& payload)>;

  explicit HeadlessBackend(EventSink sink = {}) : sink_(std::move(sink)) {}

  // Calls the setup hook, then serves the main queue until stop().
  Status run(App& app) override;
  void emit_to_page(const std::string& event, const std::string& payload_json) override;
  void post_to_main(std::function<void()> job) override;

  // Serves the main queue on the calling thread until `done` holds after a job.
  void run_until(const std::function<bool()>& done);
  void stop();

 private:
  EventSink sink_;
  std::mutex sink_mutex_;
  std::mutex queue_mutex_;
  std::condition_variable queue_cv_;
  std::deque<std::function<void()>> queue_;
  bool stopped_ = false;
};

}  // namespace bryl::shell
