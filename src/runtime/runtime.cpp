/*
 * Starts and stops the runtime's threads. Each thread holds its own share of the core, so the
 * contexts outlive any thread still leaving them. Stopping joins every thread except the caller's
 * own, and unawaited tasks report escaping exceptions on standard error.
 */
#include "runtime/runtime.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <cstdio>
#include <exception>

namespace bryl {

Runtime::Runtime(unsigned workers, unsigned blocking_workers) {
  for (unsigned i = 0; i < workers; ++i) {
    threads_.emplace_back([core = core_] { core->io.run(); });
  }
  for (unsigned i = 0; i < blocking_workers; ++i) {
    // The blocking pool is built with no threads of its own, so these attached threads are its
    // only workers.
    threads_.emplace_back([core = core_] { core->blocking.attach(); });
  }
}

Runtime::~Runtime() {
  stop();
}

void Runtime::stop() {
  stop_threads();
}

bool Runtime::stop_threads() {
  core_->work.reset();
  core_->io.stop();
  core_->blocking.stop();
  const auto self = std::this_thread::get_id();
  bool on_own_thread = false;
  for (auto& t : threads_) {
    if (!t.joinable()) continue;
    if (t.get_id() == self) {
      on_own_thread = true;
      // A thread cannot join itself, so it is detached and leaves when its current job returns.
      t.detach();
    } else {
      t.join();
    }
  }
  threads_.clear();
  return on_own_thread;
}

void Runtime::shut_down() {
  // The caller is still inside one of the contexts' jobs, so the unrun work is left to go when
  // that thread leaves.
  if (stop_threads()) return;
  core_->io.shutdown();
  core_->blocking.shutdown();
}

namespace {
void report(std::exception_ptr e) {
  if (!e) return;
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "task failed: %s\n", ex.what());
  } catch (...) {
    std::fprintf(stderr, "task failed\n");
  }
}
}  // namespace

void Runtime::spawn(asio::awaitable<void> task) {
  asio::co_spawn(core_->io, std::move(task), report);
}

void Runtime::spawn(std::function<asio::awaitable<void>()> make_task) {
  asio::co_spawn(core_->io, std::move(make_task), report);
}

}  // namespace bryl
