// Pushing the rows of a record file one at a time, each under the lock of DbState, without a hop
// between the task and the blocking pool for every row.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/this_coro.hpp>
#include <cstddef>
#include <functional>

#include "lib/result.h"
#include "runtime/blocking.h"
#include "services/db/sql_query.h"
#include "state/db_state.h"

namespace bryl {

// Called while a row's turn holds the lock of DbState, before its statements, with the number
// of rows the phase has pushed so far; tests use it to make the link fail part-way through.
using BeforePush = std::function<void(std::size_t pushed)>;

struct RowTurns {
  std::size_t done = 0;
  Status status = ok_status();
};

// Pushes rows 0 .. count-1 in order with `push(link, k)`, each under the lock of DbState and on
// the connection held at its turn; the first failure ends the pushes. The rows go to the pool
// as one job for as long as the lock is free at once between them: a task waiting for the lock
// takes it as soon as a row is done, and the rows go on after it. A stopped runtime ends them
// after the row under way, as it would end a task awaiting each row.
template <class Push>
asio::awaitable<RowTurns> push_rows_in_turn(DbState& db, std::size_t count,
                                            const BeforePush& before_push,
                                            std::size_t pushed_before, Push& push) {
  const auto executor = co_await asio::this_coro::executor;
  const asio::io_context* io = nullptr;
  if (auto* target = executor.template target<asio::io_context::executor_type>()) {
    io = &target->context();
  }
  RowTurns turns;
  while (turns.done < count && turns.status.ok()) {
    auto guard = co_await db.client->mutex.lock();
    auto held = held_connection(*db.client);
    if (!held.ok()) {
      turns.status = held.error();
      break;
    }
    // The job holds the handler that owns this frame, so the references live as long as it.
    auto job = [&db, &before_push, &push, io, count, pushed_before, first = turns.done,
                guard = std::move(guard)]() mutable {
      RowTurns slice{first, ok_status()};
      for (;;) {
        auto connection = held_connection(*db.client);
        if (!connection.ok()) {
          slice.status = connection.error();
          return slice;
        }
        if (before_push) before_push(pushed_before + slice.done);
        slice.status = push(*connection.value()->link(), slice.done);
        guard.release();
        if (!slice.status.ok()) return slice;
        ++slice.done;
        if (slice.done == count || !io || io->stopped()) return slice;
        guard = db.client->mutex.try_lock();
        if (!guard.owns_lock()) return slice;
      }
    };
    asio::thread_pool& pool = held.value()->pool();
    turns = co_await run_blocking(pool, std::move(job));
  }
  co_return turns;
}

}  // namespace bryl
