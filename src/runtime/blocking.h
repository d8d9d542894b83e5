// Awaiting blocking work on the runtime's pool, with or without a bound on the wait.
#pragma once

#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/bind_executor.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

namespace bryl {

// Runs `job` on `pool` and resumes the awaiting coroutine on its own executor with the result.
template <class F, class R = std::invoke_result_t<F&>>
asio::awaitable<R> run_blocking(asio::thread_pool& pool, F job) {
  auto initiate = [&pool, job = std::move(job)](auto handler) mutable {
    auto work = asio::make_work_guard(handler);
    asio::post(pool, [job = std::move(job), handler = std::move(handler),
                      work = std::move(work)]() mutable {
      auto result = job();
      auto ex = work.get_executor();
      asio::post(ex, [handler = std::move(handler), result = std::move(result)]() mutable {
        std::move(handler)(std::move(result));
      });
    });
  };
  co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(R)>(
      std::move(initiate), asio::use_awaitable);
}

// As run_blocking, but gives up waiting after `limit`: the job is abandoned, not cancelled, and
// its late result is dropped. Nothing is answered twice.
template <class F, class R = std::invoke_result_t<F&>>
asio::awaitable<std::optional<R>> run_blocking_for(asio::thread_pool& pool, F job,
                                                   std::chrono::steady_clock::duration limit) {
  auto ex = co_await asio::this_coro::executor;
  auto initiate = [&pool, ex, limit, job = std::move(job)](auto handler) mutable {
    using Handler = decltype(handler);
    struct Shared {
      std::mutex mutex;
      std::optional<Handler> handler;
      asio::steady_timer timer;
      explicit Shared(asio::any_io_executor e) : timer(asio::make_strand(e)) {}
    };
    auto shared = std::make_shared<Shared>(ex);
    shared->handler.emplace(std::move(handler));
    auto finish = [shared](std::optional<R> value) {
      std::optional<Handler> h;
      {
        std::lock_guard lock(shared->mutex);
        if (!shared->handler) return;
        h.emplace(std::move(*shared->handler));
        shared->handler.reset();
      }
      auto hex = asio::get_associated_executor(*h, shared->timer.get_executor());
      asio::post(hex, [h = std::move(*h), value = std::move(value)]() mutable {
        std::move(h)(std::move(value));
      });
    };
    shared->timer.expires_after(limit);
    shared->timer.async_wait([finish](std::error_code) { finish(std::nullopt); });
    asio::post(pool, [shared, finish, job = std::move(job)]() mutable {
      finish(std::optional<R>(job()));
      asio::post(shared->timer.get_executor(), [shared] { shared->timer.cancel(); });
    });
  };
  co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(std::optional<R>)>(
      std::move(initiate), asio::use_awaitable);
}

}  // namespace bryl
