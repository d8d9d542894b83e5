/*
 * Runs the shell without windows: the setup hook runs first, then the calling thread executes
 * posted jobs one at a time until stop() is called and the queue is empty.
 */
#include "shell/headless/headless_backend.h"

namespace bryl::shell {

Status HeadlessBackend::run(App& app) {
  if (app.hooks().setup) {
    auto hook = app.hooks().setup;
    hook(app);
  }
  // The predicate never holds, so only stop() ends the loop, and only after every job already
  // queued has run.
  run_until([] { return false; });
  return ok_status();
}

void HeadlessBackend::emit_to_page(const std::string& event, const std::string& payload_json) {
  std::lock_guard lock(sink_mutex_);
  if (sink_) sink_(event, payload_json);
}

void HeadlessBackend::post_to_main(std::function<void()> job) {
  {
    std::lock_guard lock(queue_mutex_);
    queue_.push_back(std::move(job));
  }
  // Notified after the lock is released, so the woken thread need not wait for it.
  queue_cv_.notify_one();
}

void HeadlessBackend::run_until(const std::function<bool()>& done) {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(queue_mutex_);
      queue_cv_.wait(lock, [&] { return stopped_ || !queue_.empty(); });
      if (queue_.empty()) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    job();
    if (done()) return;
  }
}

void HeadlessBackend::stop() {
  {
    std::lock_guard lock(queue_mutex_);
    stopped_ = true;
  }
  queue_cv_.notify_all();
}

}  // namespace bryl::shell
