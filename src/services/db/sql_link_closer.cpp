#include "services/db/sql_link_closer.h"

#include <system_error>

namespace bryl {

void SqlLinkCloser::close(std::shared_ptr<SqlLink> link) {
  std::lock_guard lock(shared_->mutex);
  // The closes that have ended are joined here, so the list stays short.
  std::erase_if(closing_, [](const std::shared_ptr<Closing>& c) {
    if (!c->ended) return false;
    c->thread.join();
    return true;
  });
  auto closing = std::make_shared<Closing>();
  try {
    closing->thread = std::thread([link = std::move(link), shared = shared_, closing]() mutable {
      link.reset();
      std::lock_guard ended(shared->mutex);
      closing->ended = true;
      shared->ended.notify_all();
    });
    closing_.push_back(std::move(closing));
  } catch (const std::system_error&) {
    // No thread to be had: the close happens here, as the link goes with this frame.
  }
}

SqlLinkCloser::~SqlLinkCloser() {
  std::unique_lock lock(shared_->mutex);
  const auto all_ended = [this] {
    for (const auto& c : closing_) {
      if (!c->ended) return false;
    }
    return true;
  };
  shared_->ended.wait_for(lock, kCloseBound, all_ended);
  for (auto& c : closing_) {
    if (c->ended) {
      c->thread.join();
    } else {
      // Still waiting on a server that does not answer: let go, so that the end of the
      // application stays bounded. It holds only its link and the shared flags, and ends when
      // the server answers or the process ends.
      c->thread.detach();
    }
  }
}

}  // namespace bryl
