/*
 * Checks the texts of shared_folder_status for each stored configuration, then drives
 * share_status_task with a check the test controls. The task runs the check every period on the
 * runtime's blocking pool and sends a "share-status-changed" event only when the status changes in
 * more than its message. A check that outlasts the bound yields a time-out status, and no new
 * check starts while one still hangs. The test shares the check, the event list and the stop flag
 * with the task through shared pointers, and must release any hanging check before the runtime is
 * destroyed.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>

#include "lib/answer.h"
#include "runtime/runtime.h"
#include "services/share/share_status.h"
#include "support/test_support.h"

namespace bryl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ScopedEnv;

class ShareStatusTest : public ::testing::Test {
 protected:
  test::TempDir dir_;
  fs::path program_ = dir_ / "station" / "bryl";
  fs::path share_ = dir_ / "share";
  // APPIMAGE points at this program file, and store writes the configuration into the folder
  // beside it.
  void SetUp() override { test::write_file(program_, ""); }
  ScopedEnv appimage_{"APPIMAGE", program_.string()};
  ScopedEnv local_{"LOCALAPPDATA", (dir_ / "local").string()};
  // Writes records_path.json with the shared path, JSON-quoted, and the mode.
  void store(const std::string& path, const std::string& mode) {
    test::write_file(program_.parent_path() / "Configuration" / "records_path.json",
                     "{\"shared_path\":" + test::json_quoted(path) + ",\"mode\":\"" + mode + "\"}");
  }
};

TEST_F(ShareStatusTest, StatusTexts) {
  EXPECT_EQ(shared_folder_status(),
            (ShareStatus{false, false, "", "No shared folder path configured."}));
  store(share_.string(), "beside");
  EXPECT_EQ(
      shared_folder_status(),
      (ShareStatus{false, false, "", "Shared folder is not used (records next to this program)."}));
  // The reported path drops the leading space and the trailing slash.
  store(" " + share_.string() + "/", "auto");
  EXPECT_EQ(shared_folder_status(),
            (ShareStatus{true, true, share_.string(), "Shared folder is reachable."}));
  fs::remove_all(share_);
  // A regular file at the share's path keeps it configured but unreachable.
  test::write_file(share_, "a file where the share was");
  EXPECT_EQ(shared_folder_status(),
            (ShareStatus{true, false, share_.string(), "Shared folder is unreachable."}));
  // The encoded status keeps the field order configured, online, path, message.
  EXPECT_EQ(dump_compact(encode_value(shared_folder_status())),
            "{\"configured\":true,\"online\":false,\"path\":" + test::json_quoted(share_.string()) +
                ",\"message\":\"Shared folder is unreachable.\"}");
}

// A check the test drives: it answers what it is told, or hangs until released.
struct DrivenCheck {
  std::mutex mutex;
  std::condition_variable cv;
  ShareStatus answer;
  bool hang = false;
  int started = 0;
  // The start is counted before the wait, so a call that hangs still counts and the test can see
  // that no second call began.
  ShareStatus operator()() {
    std::unique_lock lock(mutex);
    ++started;
    cv.wait(lock, [&] { return !hang; });
    return answer;
  }
  // Wakes any call waiting in operator(), which then returns the new answer unless hangs is true.
  void set(ShareStatus s, bool hangs) {
    std::lock_guard lock(mutex);
    answer = std::move(s);
    hang = hangs;
    cv.notify_all();
  }
  int starts() {
    std::lock_guard lock(mutex);
    return started;
  }
};

struct Events {
  std::mutex mutex;
  std::vector<ShareStatus> seen;
  void add(const nlohmann::ordered_json& payload) {
    std::lock_guard lock(mutex);
    // Reads the payload back into a ShareStatus in the same field order as the encoding.
    seen.push_back({payload["configured"], payload["online"], payload["path"], payload["message"]});
  }
  std::vector<ShareStatus> get() {
    std::lock_guard lock(mutex);
    return seen;
  }
};

struct AtScopeEnd {
  std::function<void()> run;
  explicit AtScopeEnd(std::function<void()> f) : run(std::move(f)) {}
  // Runs on every way out of the scope, including the early return of a failed ASSERT.
  ~AtScopeEnd() { run(); }
};

template <class F>
bool eventually(F f) {
  // Polls up to 400 times at 5 ms, so a condition has about two seconds to hold.
  for (int i = 0; i < 400; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

TEST(ShareStatusTask, EmitsOnChangeAndAnswersAHangingCheckWithATimeOut) {
  auto check = std::make_shared<DrivenCheck>();
  auto events = std::make_shared<Events>();
  const ShareStatus online{true, true, "/srv/share", "Shared folder is reachable."};
  check->set(online, false);
  // Setting it ends the task's loop.
  auto stop = std::make_shared<std::atomic<bool>>(false);
  {
    Runtime runtime(2, 4);
    // However the test ends, the hanging check is let go before the runtime waits for its thread.
    const AtScopeEnd let_go([check, stop, online] {
      stop->store(true);
      check->set(online, false);
    });
    ShareStatusTaskOptions options;
    options.period = 20ms;
    // Wide enough that a loaded machine's slow answer is not taken for a hanging share.
    options.bound = 500ms;
    options.check = [check] { return (*check)(); };
    options.stop = stop;
    runtime.spawn(share_status_task(
        runtime.blocking_pool(),
        [events](const std::string& name, const nlohmann::ordered_json& payload) {
          EXPECT_EQ(name, "share-status-changed");
          events->add(payload);
        },
        options));
    // At least four checks with the same answer have produced only the first event.
    ASSERT_TRUE(eventually([&] { return check->starts() >= 4; }));
    EXPECT_EQ(events->get(), std::vector<ShareStatus>{online}) << "no event while nothing changes";

    // Only the message differs: no event.
    check->set({true, true, "/srv/share", "other words"}, false);
    // Three further checks see only a new message, and the event count must stay at one.
    const int before = check->starts();
    ASSERT_TRUE(eventually([&] { return check->starts() >= before + 3; }));
    EXPECT_EQ(events->get().size(), 1u);

    // The share hangs: a time-out status, and no second check while the first still hangs.
    check->set(online, true);
    // The time-out event comes once the 500 ms bound has passed with the check still blocked.
    ASSERT_TRUE(eventually([&] { return events->get().size() == 2; }));
    EXPECT_EQ(events->get()[1],
              (ShareStatus{true, false, "/srv/share", "Shared folder check timed out."}));
    // For 300 ms the start count stays the same, so no second check begins while the first hangs.
    const int hanging = check->starts();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(check->starts(), hanging);
    EXPECT_EQ(events->get().size(), 2u) << "repeated time-outs change nothing";

    // It comes back.
    check->set(online, false);
    ASSERT_TRUE(eventually([&] { return events->get().size() == 3; }));
    EXPECT_EQ(events->get()[2], online);

    // It becomes unwritable.
    check->set({true, false, "/srv/share", "x"}, false);
    ASSERT_TRUE(eventually([&] { return events->get().size() == 4; }));
  }
}

TEST(ShareStatusTask, ACheckThatThrowsGivesTheFailedStatus) {
  auto events = std::make_shared<Events>();
  auto stop = std::make_shared<std::atomic<bool>>(false);
  Runtime runtime(1, 2);
  ShareStatusTaskOptions options;
  options.period = 10ms;
  // The thrown exception becomes the failed status, which is unconfigured and has an empty path.
  options.check = []() -> ShareStatus { throw std::runtime_error("boom"); };
  options.stop = stop;
  runtime.spawn(share_status_task(
      runtime.blocking_pool(),
      [events](const std::string&, const nlohmann::ordered_json& p) { events->add(p); }, options));
  ASSERT_TRUE(eventually([&] { return !events->get().empty(); }));
  stop->store(true);
  EXPECT_EQ(events->get()[0], (ShareStatus{false, false, "", "Share status check failed."}));
}

TEST(ShareStatusTask, ATimeOutBeforeAnyEventSaysNotConfigured) {
  auto events = std::make_shared<Events>();
  auto check = std::make_shared<DrivenCheck>();
  // The check hangs from its first call and the bound is only 20 ms.
  check->set({true, true, "/x", ""}, true);
  auto stop = std::make_shared<std::atomic<bool>>(false);
  {
    Runtime runtime(1, 2);
    ShareStatusTaskOptions options;
    options.period = 10ms;
    options.bound = 20ms;
    options.check = [check] { return (*check)(); };
    options.stop = stop;
    runtime.spawn(share_status_task(
        runtime.blocking_pool(),
        [events](const std::string&, const nlohmann::ordered_json& p) { events->add(p); },
        options));
    ASSERT_TRUE(eventually([&] { return !events->get().empty(); }));
    // With no status seen before, the time-out reports not configured with an empty path rather
    // than the check's "/x".
    EXPECT_EQ(events->get()[0], (ShareStatus{false, false, "", "Shared folder check timed out."}));
    stop->store(true);
    // Releases the hanging check before the runtime is destroyed and waits for its thread.
    check->set({}, false);
  }
}

}  // namespace
}  // namespace bryl
