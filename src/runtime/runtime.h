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

  asio::io_context& io() { return io_; }
  asio::any_io_executor executor() { return io_.get_executor(); }
  asio::thread_pool& blocking_pool() { return blocking_; }
  using BlockingQueue = asio::strand<asio::thread_pool::executor_type>;
  // Jobs posted here run on the blocking pool one at a time, first posted first: for writes that
  // must reach the files in the order they were made.
  BlockingQueue& blocking_queue() { return blocking_queue_; }

  // Starts a task that nobody awaits. An escaping exception is reported on standard error and
  // ends only that task.
  void spawn(asio::awaitable<void> task);
  void spawn(std::function<asio::awaitable<void>()> make_task);

  void stop();

 private:
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  asio::thread_pool blocking_;
  BlockingQueue blocking_queue_;
  std::vector<std::thread> threads_;
};

}  // namespace bryl
