// The application handle's last copy may go on any thread of the runtime: the runtime then stops
// from one of its own threads, which it must not wait for, and all its other threads end.
#include <gtest/gtest.h>

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <future>
#include <memory>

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

// A wait that never ends on its own: its handler, and the marker in it, go only with the
// runtime's context.
std::future<void> gone_with_the_runtime(Runtime& runtime) {
  auto marker = std::make_shared<Marker>();
  auto future = marker->gone.get_future();
  auto timer = std::make_shared<asio::steady_timer>(runtime.io(), 24h);
  timer->async_wait([timer, marker](std::error_code) {});
  return future;
}

TEST(AppLifetime, TheLastHandleMayGoInsideATaskOrABlockingJob) {
  enum class Where { Task, BlockingJob };
  for (const Where where : {Where::Task, Where::BlockingJob}) {
    SCOPED_TRACE(where == Where::Task ? "task" : "blocking job");
    shell::App app =
        shell::AppBuilder().build(shell::AppContext{}, std::make_unique<shell::HeadlessBackend>());
    auto runtime_gone = gone_with_the_runtime(app.runtime());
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
    if (where == Where::Task) {
      app.runtime().spawn([job = holder(app)]() -> asio::awaitable<void> {
        job();
        co_return;
      });
    } else {
      asio::post(app.runtime().blocking_pool(), holder(app));
    }
    handed_over.get_future().wait();
    app = shell::App(nullptr);
    let_go->set_value();
    EXPECT_EQ(runtime_gone.wait_for(30s), std::future_status::ready)
        << "the runtime was not stopped";
  }
}

}  // namespace
}  // namespace bryl
