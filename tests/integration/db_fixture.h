// Helpers of the database tests: a runtime to run coroutines to their end, and settings
// folders of a program placed in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include "integration/db_standin.h"
#include "runtime/runtime.h"
#include "services/db/db_connect.h"
#include "services/settings/settings_records.h"
#include "support/run_sync.h"
#include "support/test_support.h"

namespace bryl::test {

// One stand-in shared by every test of a suite, started once; each test begins from a reset.
template <class Suite>
class SharedStandInTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TempDir();
    standin_ = new StandIn(folder_->path());
    start_failure_ = standin_->start();
  }
  static void TearDownTestSuite() {
    delete standin_;
    delete folder_;
  }
  void SetUp() override {
    ASSERT_EQ(start_failure_, "");
    standin_->control("reset");
  }

  static inline TempDir* folder_ = nullptr;
  static inline StandIn* standin_ = nullptr;
  static inline std::string start_failure_;
};

// Waits for `done` for at most `limit`; true when it came.
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = kChildAnswerBound) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

// The tests' own links to the stand-in, beside the station's: a login given up early on a loaded
// machine would fail a test of something else. The station's links keep the program's bounds.
inline ConnectOptions test_link_options() {
  ConnectOptions options;
  options.network_timeout = kChildAnswerBound;
  options.login_timeout_seconds = static_cast<int>(kChildAnswerBound.count());
  return options;
}

inline DbConnectionDetail standin_detail(std::uint16_t port, std::string server = "127.0.0.1") {
  return DbConnectionDetail{std::move(server), port, kStandInUser, kStandInPassword, "BRYL"};
}

// A program placed in a temporary folder: its Configuration folder, log and local cache.
class ProgramPlace {
 public:
  ProgramPlace()
      : appimage_("APPIMAGE", (dir_ / "bryl").string()),
        cache_("LOCALAPPDATA", (dir_ / "cache").string()) {
    write_file(dir_ / "bryl", "");
  }
  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path config(const std::string& name) const {
    return dir_ / "Configuration" / name;
  }
  std::string log() const { return read_file(dir_ / "log_error.txt"); }
  // The messages of the log, without their time and PC prefix.
  std::vector<std::string> log_messages() const {
    std::vector<std::string> out;
    std::istringstream in(log());
    std::string line;
    while (std::getline(in, line)) {
      auto at = line.find("] ");
      out.push_back(at == std::string::npos ? line : line.substr(at + 2));
    }
    return out;
  }

 private:
  TempDir dir_;
  ScopedEnv appimage_;
  ScopedEnv cache_;
};

}  // namespace bryl::test
