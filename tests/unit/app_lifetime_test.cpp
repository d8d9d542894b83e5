// The owning handle's end is the application's end, on the thread that drops it, whatever copies
// tasks, jobs and the states' own threads still hold. Dropped inside a task or a blocking job, the
// runtime stops from one of its own threads, which it must not wait for, and all its other
// threads end.
#include <gtest/gtest.h>

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "shell/app.h"
#include "shell/headless/headless_backend.h"

namespace bryl {
namespace {

using namespace std::chrono_literals;

// Signals when the last copy of it goes.
struct Marker {
  std::promise<void> gone;
  ~Marker() { gone.set_value(); }
};

bool is_set(std::future<void>& future) {
  return future.wait_for(0s) == std::future_status::ready;
}

// A wait that never ends on its own: its handler, and the marker in it, go only with the
// runtime's context.
std::future<void> gone_with_the_runtime(Runtime& runtime, shell::App held = shell::App(nullptr)) {
  auto marker = std::make_shared<Marker>();
  auto future = marker->gone.get_future();
  auto timer = std::make_shared<asio::steady_timer>(runtime.io(), 24h);
  timer->async_wait([timer, marker, held](std::error_code) {});
  return future;
}

// A state with a thread of its own that holds a handle, as the trigger monitor holds one for its
// events: it runs until the state ends.
struct ThreadedState {
  std::atomic<bool> stop{false};
  std::thread thread;
  void start(shell::App held) {
    thread = std::thread([this, held] {
      while (!stop.load()) std::this_thread::sleep_for(1ms);
    });
  }
  ~ThreadedState() {
    stop.store(true);
    if (thread.joinable()) thread.join();
  }
};

class MarkedBackend : public shell::HeadlessBackend {
 public:
  explicit MarkedBackend(std::shared_ptr<Marker> marker) : marker_(std::move(marker)) {}

 private:
  std::shared_ptr<Marker> marker_;
};

TEST(AppLifetime, TheOwnersEndEndsTheApplicationWhileCopiesAreStillHeld) {
  auto backend_marker = std::make_shared<Marker>();
  auto backend_gone = backend_marker->gone.get_future();
  shell::App app = shell::AppBuilder()
                       .manage(std::make_shared<ThreadedState>())
                       .build(shell::AppContext{}, std::make_unique<MarkedBackend>(backend_marker));
  backend_marker.reset();
  app.state<ThreadedState>().start(app);
  auto task_gone = gone_with_the_runtime(app.runtime(), app);
  std::promise<void> job_ran;
  asio::post(app.runtime().blocking_pool(), [held = app, &job_ran] { job_ran.set_value(); });
  job_ran.get_future().wait();

  app = shell::App(nullptr);
  EXPECT_TRUE(is_set(task_gone)) << "a suspended task outlived the application";
  EXPECT_TRUE(is_set(backend_gone)) << "the application was not ended by its owner";
}

TEST(AppLifetime, TheLastHandleMayGoInsideATaskOrABlockingJob) {
  enum class Where { Task, BlockingJob };
  for (const Where where : {Where::Task, Where::BlockingJob}) {
    SCOPED_TRACE(where == Where::Task ? "task" : "blocking job");
    shell::App app =
        shell::AppBuilder().build(shell::AppContext{}, std::make_unique<shell::HeadlessBackend>());
    Runtime& runtime = app.runtime();
    auto runtime_gone = gone_with_the_runtime(runtime);
    std::promise<void> handed_over;
    auto let_go = std::make_shared<std::promise<void>>();
    auto may_let_go = let_go->get_future().share();
    auto holder = [&handed_over, may_let_go](shell::App held) {
      return [held = std::move(held), &handed_over, may_let_go] {
        handed_over.set_value();
        may_let_go.wait();
        (void)held;
      };
    };
    // The owning handle itself goes into the task or job, so that it ends the application there.
    if (where == Where::Task) {
      runtime.spawn([job = holder(std::move(app))]() -> asio::awaitable<void> {
        job();
        co_return;
      });
    } else {
      asio::post(runtime.blocking_pool(), holder(std::move(app)));
    }
    handed_over.get_future().wait();
    let_go->set_value();
    EXPECT_EQ(runtime_gone.wait_for(30s), std::future_status::ready)
        << "the runtime was not stopped";
  }
}

}  // namespace
}  // namespace bryl
