// Runs a coroutine on a runtime to its end from a thread outside it, for tests and benchmarks.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <exception>
#include <future>

#include "runtime/runtime.h"

namespace bryl::test {

template <class T>
T run_sync(Runtime& runtime, asio::awaitable<T> task) {
  std::promise<T> promise;
  auto future = promise.get_future();
  asio::co_spawn(
      runtime.io(),
      [&promise, task = std::move(task)]() mutable -> asio::awaitable<void> {
        try {
          promise.set_value(co_await std::move(task));
        } catch (...) {
          promise.set_exception(std::current_exception());
        }
      },
      asio::detached);
  return future.get();
}

}  // namespace bryl::test
