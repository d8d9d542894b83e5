#include "commands/record_file_task.h"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

namespace bryl {

void post_record_file_job(std::function<void()> job) {
  // Process-wide by nature, as the file locks are: every record-file command of this process must
  // queue here. One thread keeps the queue's order.
  static asio::thread_pool writer(1);
  asio::post(writer, std::move(job));
}

}  // namespace bryl
