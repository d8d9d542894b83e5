// Closes SQL links on threads of its own: a close may wait on a server that stopped answering
// (freeing a prepared statement asks the server to drop it and waits for the reply), and that
// wait stays off whoever dropped the connection. Its end waits for the closes it started, at
// most `kCloseBound` for all of them together.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace bryl {

class SqlLink;

class SqlLinkCloser {
 public:
  static constexpr std::chrono::seconds kCloseBound{5};

  SqlLinkCloser() = default;
  ~SqlLinkCloser();
  SqlLinkCloser(const SqlLinkCloser&) = delete;
  SqlLinkCloser& operator=(const SqlLinkCloser&) = delete;

  // Closes the link, unless a statement still draining holds it too: then the close happens
  // when that one lets it go.
  void close(std::shared_ptr<SqlLink> link);

 private:
  struct Closing {
    std::thread thread;
    bool ended = false;  // under `mutex`
  };
  struct Shared {
    std::mutex mutex;
    std::condition_variable ended;
  };
  // Shared with the closing threads, which may outlive the closer when they pass its bound.
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::vector<std::shared_ptr<Closing>> closing_;  // under `shared_->mutex`
};

}  // namespace bryl
