/*
 * Tests the coroutine runtime pieces. AsyncMutex must hand its lock over in arrival order without
 * two holders at once. run_blocking_for gives up on a blocking-pool job that runs past its bound,
 * and AsyncEvent::wait_for ends on set or on timeout. run_sync drives each awaitable on the
 * runtime and returns its result to the test thread.
 */
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/steady_timer.hpp>
#include <future>
#include <numeric>

#include "runtime/async_event.h"
#include "runtime/async_mutex.h"
#include "runtime/blocking.h"
#include "runtime/runtime.h"
#include "support/run_sync.h"

namespace bryl {
namespace {

using test::run_sync;

TEST(AsyncMutex, HandsTheLockOverInArrivalOrderWithoutOverlap) {
  // One worker: the tasks ask for the lock in the order they were spawned.
  Runtime rt(1, 2);
  AsyncMutex mutex;
  std::mutex order_mutex;
  std::vector<int> order;
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  // holder takes the lock first, so all 20 tasks queue behind it until holder.release().
  auto holder = run_sync(
      rt, [&]() -> asio::awaitable<AsyncMutex::Guard> { co_return co_await mutex.lock(); }());
  std::promise<void> all;
  std::atomic<int> remaining{20};
  for (int i = 0; i < 20; ++i) {
    asio::co_spawn(
        rt.io(),
        [&, i]() -> asio::awaitable<void> {
          auto guard = co_await mutex.lock();
          // inside counts tasks in the critical section. Any earlier count other than zero means
          // two held the lock together.
          if (inside.fetch_add(1) != 0) overlaps++;
          {
            std::lock_guard l(order_mutex);
            order.push_back(i);
          }
          // The timer suspends while the lock is held, giving another task the chance to enter if
          // exclusion failed.
          asio::steady_timer t(co_await asio::this_coro::executor, std::chrono::milliseconds(1));
          co_await t.async_wait(asio::use_awaitable);
          inside.fetch_sub(1);
        },
        [&](std::exception_ptr) {
          if (--remaining == 0) all.set_value();
        });
  }
  // The pause lets all 20 tasks reach lock() before the release, so order reflects their spawn
  // order.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  holder.release();
  all.get_future().get();
  EXPECT_EQ(overlaps.load(), 0);
  std::vector<int> expected(20);
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(order, expected);
  EXPECT_FALSE(mutex.is_locked());
}

TEST(RunBlocking, BoundedWaitAbandonsASlowJob) {
  Runtime rt(2, 2);
  auto fast = run_sync(rt, run_blocking_for(
                               rt.blocking_pool(), [] { return 7; }, std::chrono::seconds(5)));
  EXPECT_EQ(fast, std::optional<int>(7));
  std::atomic<bool> release{false};
  // The slow job spins until release is set. The 50 ms bound ends the wait with nullopt while the
  // job is still running on the pool.
  auto slow = run_sync(rt, run_blocking_for(
                               rt.blocking_pool(),
                               [&] {
                                 while (!release)
                                   std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                 return 1;
                               },
                               std::chrono::milliseconds(50)));
  EXPECT_EQ(slow, std::nullopt);
  // This lets the abandoned job finish, and the pool still serves the next job.
  release = true;
  EXPECT_EQ(run_sync(rt, run_blocking(rt.blocking_pool(), [] { return std::string("x"); })), "x");
}

TEST(AsyncEvent, WaitEndsWhenSetOrWhenTheBoundPasses) {
  Runtime rt(2, 1);
  AsyncEvent event;
  // The event has not been set, so the 20 ms wait ends false.
  EXPECT_FALSE(run_sync(rt, event.wait_for(std::chrono::milliseconds(20))));
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    event.set();
  });
  EXPECT_TRUE(run_sync(rt, event.wait_for(std::chrono::seconds(10))));
  setter.join();
  // The event stays set, so a later wait returns true.
  EXPECT_TRUE(run_sync(rt, event.wait_for(std::chrono::seconds(10))));
}

}  // namespace
}  // namespace bryl
