#include "runtime/runtime.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <cstdio>
#include <exception>

namespace bryl {

Runtime::Runtime(unsigned workers, unsigned blocking_workers)
    : work_(asio::make_work_guard(io_)),
      blocking_(blocking_workers),
      blocking_queue_(asio::make_strand(blocking_.get_executor())) {
  for (unsigned i = 0; i < workers; ++i) {
    threads_.emplace_back([this] { io_.run(); });
  }
}

Runtime::~Runtime() {
  stop();
}

void Runtime::stop() {
  work_.reset();
  io_.stop();
  for (auto& t : threads_) {
    if (t.joinable()) t.join();
  }
  threads_.clear();
  blocking_.stop();
  blocking_.join();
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
  asio::co_spawn(io_, std::move(task), report);
}

void Runtime::spawn(std::function<asio::awaitable<void>()> make_task) {
  asio::co_spawn(io_, std::move(make_task), report);
}

}  // namespace bryl
