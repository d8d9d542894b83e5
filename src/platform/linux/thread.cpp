/*
 * Runs a job on a pthread with a chosen stack size and joins it before returning, so the caller's
 * job stays alive for the whole run; also names the calling thread.
 */
#include "platform/thread.h"

#include <pthread.h>

namespace bryl::platform {

namespace {

void* run_job(void* arg) {
  (*static_cast<const std::function<void()>*>(arg))();
  return nullptr;
}

}  // namespace

int run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& job) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, run_job, const_cast<std::function<void()>*>(&job));
  pthread_attr_destroy(&attr);
  if (rc != 0) return rc;
  pthread_join(thread, nullptr);
  return 0;
}

void name_current_thread(const std::string& name) {
  // The system keeps thread names to 16 bytes with the terminator, so longer names are cut to 15
  // characters first.
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

}  // namespace bryl::platform
