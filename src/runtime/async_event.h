// A one-shot signal that coroutines can await, with or without a bound on the wait.
#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

namespace bryl {

// Once set, the event stays set. Each waiter is a timer that set() cancels, so a wake-up and a
// timeout both end the same wait.
class AsyncEvent {
 public:
  void set() {
    std::vector<std::shared_ptr<asio::steady_timer>> waiters;
    {
      std::lock_guard lock(mutex_);
      set_ = true;
      // Waiters are taken out under the lock and cancelled after it, each on its own strand. A
      // wait_for that starts after this sees set_ and never registers.
      waiters.swap(waiters_);
    }
    for (auto& t : waiters) {
      asio::post(t->get_executor(), [t] { t->cancel(); });
    }
  }

  bool is_set() const {
    std::lock_guard lock(mutex_);
    return set_;
  }

  // True when the event was set within `limit`.
  asio::awaitable<bool> wait_for(std::chrono::steady_clock::duration limit) {
    auto ex = co_await asio::this_coro::executor;
    auto timer = std::make_shared<asio::steady_timer>(asio::make_strand(ex));
    timer->expires_after(limit);
    {
      std::lock_guard lock(mutex_);
      // The check and the registration share one lock, so a set() that comes between them cannot
      // be missed.
      if (set_) co_return true;
      waiters_.push_back(timer);
    }
    std::error_code ec;
    co_await timer->async_wait(asio::redirect_error(asio::use_awaitable, ec));
    std::lock_guard lock(mutex_);
    // The timer ends either because set() cancelled it or because it expired, and only set_ tells
    // the two apart. A timed-out waiter removes its own timer.
    if (set_) co_return true;
    std::erase(waiters_, timer);
    co_return false;
  }

  asio::awaitable<void> wait() {
    while (!co_await wait_for(std::chrono::hours(24))) {
    }
  }

 private:
  mutable std::mutex mutex_;
  bool set_ = false;
  std::vector<std::shared_ptr<asio::steady_timer>> waiters_;
};

}  // namespace bryl
