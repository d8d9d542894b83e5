// Commands whose work blocks (file rewrites, privileged helpers) run it on the blocking pool.
#pragma once

#include <exception>
#include <functional>

#include "commands/command_table.h"
#include "runtime/blocking.h"

namespace bryl {

// A blocking job that throws answers the failure's own description instead of ending its task:
// the one convention of every command whose work runs on the blocking pool.
template <class F>
auto answer_throw_as_message(F& job) -> decltype(job()) {
  try {
    return job();
  } catch (const std::exception& e) {
    return AppError::message(e.what());
  } catch (...) {
    return AppError::message("blocking job failed");
  }
}

template <class T, class F>
asio::awaitable<Result<T>> on_blocking_worker(CommandEnv& env, F job) {
  // Built apart from the co_await: GCC 12 destroys temporaries of a co_await expression twice
  // when they own resources.
  std::function<Result<T>()> guarded = [job = std::move(job)]() mutable -> Result<T> {
    return answer_throw_as_message(job);
  };
  auto waiting = run_blocking(env.app.runtime().blocking_pool(), std::move(guarded));
  auto outcome = co_await std::move(waiting);
  co_return outcome;
}

}  // namespace bryl
