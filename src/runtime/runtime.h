// The asynchronous runtime: an io_context run by a few workers, and a pool for blocking jobs
// awaited from coroutines.
#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace bryl {

class Runtime {
 public:
  explicit Runtime(unsigned workers = 4, unsigned blocking_workers = 8);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::io_context& io() { return core_->io; }
  asio::any_io_executor executor() { return core_->io.get_executor(); }
  asio::thread_pool& blocking_pool() { return core_->blocking; }
  using BlockingQueue = asio::strand<asio::thread_pool::executor_type>;
  // Jobs posted here run on the blocking pool one at a time, first posted first: for writes that
  // must reach the files in the order they were made.
  BlockingQueue& blocking_queue() { return core_->blocking_queue; }

  // Starts a task that nobody awaits. An escaping exception is reported on standard error and
  // ends only that task.
  void spawn(asio::awaitable<void> task);
  void spawn(std::function<asio::awaitable<void>()> make_task);

  // Stops both pools and waits for their threads, except the calling one when it is one of
  // them (a task that dropped the last handle on the runtime): that one leaves as soon as its
  // job returns, and the contexts go with it.
  void stop();
  // stop(), and then, once no thread of the runtime is left, drops the work it never ran (a
  // suspended task's frame, a queued job) with all it held. From one of the runtime's own threads
  // it is stop() alone: the work goes when that thread leaves.
  void shut_down();

 private:
  // Shared with every thread of both pools, so that a thread still unwinding out of a stopped
  // context never outlives it.
  // The contexts' shutdown, which destroys the work they hold, is theirs to call.
  struct IoContext : asio::io_context {
    using asio::io_context::shutdown;
  };
  struct BlockingPool : asio::thread_pool {
    BlockingPool() : asio::thread_pool(0) {}
    using asio::thread_pool::shutdown;
  };
  struct Core {
    IoContext io;
    asio::executor_work_guard<asio::io_context::executor_type> work{asio::make_work_guard(io)};
    BlockingPool blocking;
    BlockingQueue blocking_queue{asio::make_strand(blocking.get_executor())};
  };
  std::shared_ptr<Core> core_ = std::make_shared<Core>();
  // stop(); true when the calling thread was one of the runtime's.
  bool stop_threads();

  std::vector<std::thread> threads_;
};

}  // namespace bryl
