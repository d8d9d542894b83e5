// Station processes that write one day file under the lock between stations, on real files, with
// the slow shares, the skewed clocks and the deaths a line meets.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <thread>

#include "services/files/atomic_file.h"
#include "services/records/share_file_lock.h"
#include "support/test_support.h"

namespace bryl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Where a holder's lock file gets a time stamp about a minute older than the waiters' clock: a
// holder whose clock (or whose file server's) runs behind, or a rewrite that has lasted that long.
enum class OldStamp { Never, OnTaking, MidRewrite, BeforeRelease };

struct Station {
  std::string name;
  std::chrono::milliseconds start_after{0};
  std::chrono::milliseconds call_delay{0};  // after each file call of the lock: a slow share
  std::chrono::milliseconds rewrite{2};     // between reading the day file and replacing it
  OldStamp old_stamp = OldStamp::Never;
  int rounds = 1;
};

void append_line(const fs::path& file, const std::string& line) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  const std::string text = line + "\n";
  if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    ::_exit(3);
  }
  ::close(fd);
}

void age_stamp(const fs::path& day) {
  std::error_code ec;
  fs::last_write_time(share_lock_path(day), fs::file_time_type::clock::now() - 61s, ec);
}

ShareLockTiming station_timing(std::chrono::milliseconds call_delay) {
  ShareLockTiming timing;
  timing.poll = 5ms;
  timing.give_up_after = 30s;
  if (call_delay.count() > 0)
    timing.after_file_call = [call_delay] { std::this_thread::sleep_for(call_delay); };
  return timing;
}

// One station's rounds: under the lock, a read-modify-replace of the day file that a second
// holder at the same time would undo, its span marked in the journal.
int run_station(const fs::path& day, const fs::path& journal, const Station& station) {
  std::this_thread::sleep_for(station.start_after);
  for (int round = 0; round < station.rounds; ++round) {
    auto lock = lock_shared_file(day, station_timing(station.call_delay));
    if (!lock.ok()) {
      append_line(journal, "error " + station.name + ": " + lock.error().display());
      return 1;
    }
    if (station.old_stamp == OldStamp::OnTaking) age_stamp(day);
    append_line(journal, "in " + station.name);
    const std::string rows = test::read_file(day);
    std::this_thread::sleep_for(station.rewrite / 2);
    if (station.old_stamp == OldStamp::MidRewrite) age_stamp(day);
    std::this_thread::sleep_for(station.rewrite / 2);
    const std::string row = station.name + "-" + std::to_string(round) + "\n";
    if (!replace_file_contents(day, rows + row).ok()) return 2;
    append_line(journal, "out " + station.name);
    if (station.old_stamp == OldStamp::BeforeRelease) age_stamp(day);
  }
  return 0;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class ShareFileLockStations : public ::testing::Test {
 protected:
  test::TempDir dir_;
  test::ScopedEnv appimage_{"APPIMAGE", (dir_ / "station" / "bryl").string()};
  fs::path day_ = dir_ / "share" / "Record_2025_03_07.csv";
  fs::path journal_ = dir_ / "journal";

  void SetUp() override {
    test::write_file(dir_ / "station" / "bryl", "");
    test::write_file(day_, "");
  }

  // Left behind two minutes ago by a station that died holding it.
  void leave_dead_stations_lock() {
    test::write_file(share_lock_path(day_), "LINE-9 4242 2025-03-07 08:00:00\n");
    fs::last_write_time(share_lock_path(day_), fs::file_time_type::clock::now() - 2min);
  }

  // Starts every station at the same moment (a pipe that all wait on closes) and waits for all.
  void run(const std::vector<Station>& stations) {
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> pids;
    for (const Station& station : stations) {
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        ::close(start[1]);
        char c;
        while (::read(start[0], &c, 1) > 0) {
        }
        ::_exit(run_station(day_, journal_, station));
      }
      pids.push_back(pid);
    }
    ::close(start[0]);
    ::close(start[1]);
    for (const pid_t pid : pids) {
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "station " << pid << ":\n"
                                                                 << test::read_file(journal_);
    }
  }

  void expect_one_holder_at_a_time() {
    const auto turns = lines_of(test::read_file(journal_));
    for (std::size_t i = 0; i < turns.size(); i += 2) {
      if (!turns[i].starts_with("in ") || i + 1 == turns.size() ||
          turns[i + 1] != "out " + turns[i].substr(3)) {
        ADD_FAILURE() << "two stations held the lock at once:\n" << test::read_file(journal_);
        return;
      }
    }
  }

  void expect_rows(const std::vector<Station>& stations) {
    std::vector<std::string> expected;
    for (const Station& station : stations) {
      for (int round = 0; round < station.rounds; ++round) {
        expected.push_back(station.name + "-" + std::to_string(round));
      }
    }
    auto rows = lines_of(test::read_file(day_));
    std::sort(rows.begin(), rows.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(rows, expected) << "each row once";
  }

  // Whatever the stations left behind, the next one takes the lock at once.
  void expect_lock_free() {
    ShareLockTiming timing;
    timing.poll = 5ms;
    timing.give_up_after = 100ms;
    auto next = lock_shared_file(day_, timing);
    EXPECT_TRUE(next.ok()) << next.error().display();
  }
};

TEST_F(ShareFileLockStations, StationsWithADeadStationsLockLeftBehindWriteEveryRowOnce) {
  // Each round starts from a lock that a station left when it died; every file call of the lock
  // takes a millisecond more, as on a network share.
  constexpr int kRounds = 10;
  for (const int count : {2, 3, 5, 8}) {
    for (int round = 0; round < kRounds; ++round) {
      SCOPED_TRACE(std::to_string(count) + " stations, round " + std::to_string(round));
      fs::remove(journal_);
      test::write_file(day_, "");
      leave_dead_stations_lock();
      std::vector<Station> stations;
      for (int s = 0; s < count; ++s) {
        stations.push_back({.name = "S" + std::to_string(s), .call_delay = 1ms});
      }
      run(stations);
      expect_one_holder_at_a_time();
      expect_rows(stations);
      expect_lock_free();
      if (HasFailure()) return;
    }
  }
}

TEST_F(ShareFileLockStations, NoTimingOfSlowSharesSkewedClocksOrLongRewritesLetsTwoHoldIt) {
  struct Case {
    const char* what;
    bool dead_stations_lock;
    std::vector<Station> stations;
  };
  const Case cases[] = {
      // B sees the dead station's lock, then is held up on every call: meanwhile A breaks it and
      // takes a new one, which B moves aside as if it were the old one; C takes the lock in that
      // gap, and B, failing to put A's back, removes it.
      {"breaking a stale lock moves a live one aside",
       true,
       {{.name = "B", .call_delay = 300ms},
        {.name = "A", .start_after = 400ms, .rewrite = 2000ms},
        {.name = "C", .start_after = 500ms, .rewrite = 2000ms}}},
      {"a holder's clock runs behind the waiters' by the bound",
       false,
       {{.name = "A", .rewrite = 300ms, .old_stamp = OldStamp::OnTaking, .rounds = 2},
        {.name = "B", .rewrite = 300ms, .old_stamp = OldStamp::OnTaking, .rounds = 2},
        {.name = "C", .rewrite = 300ms, .old_stamp = OldStamp::OnTaking, .rounds = 2}}},
      {"a rewrite lasts longer than the bound",
       false,
       {{.name = "A", .rewrite = 1000ms, .old_stamp = OldStamp::MidRewrite},
        {.name = "B", .start_after = 100ms, .rewrite = 300ms},
        {.name = "C", .start_after = 100ms, .rewrite = 300ms}}},
      // A is held up between reading its lock on release and removing it: B breaks the aged lock
      // and takes it meanwhile, A removes B's, and C takes it while B still writes.
      {"releasing removes a lock taken by another station in between",
       false,
       {{.name = "A", .call_delay = 300ms, .rewrite = 100ms, .old_stamp = OldStamp::BeforeRelease},
        {.name = "B", .start_after = 100ms, .rewrite = 1000ms},
        {.name = "C", .start_after = 100ms, .rewrite = 1000ms}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(journal_);
    test::write_file(day_, "");
    fs::remove(share_lock_path(day_));
    if (c.dead_stations_lock) leave_dead_stations_lock();
    run(c.stations);
    expect_one_holder_at_a_time();
    expect_rows(c.stations);
  }
}

TEST_F(ShareFileLockStations, AStationKilledWhileItHoldsTheLockHoldsNoOneBack) {
  // The killed station has its temporary file half written when it dies.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t killed = ::fork();
  ASSERT_GE(killed, 0);
  if (killed == 0) {
    ::close(ready[0]);
    auto lock = lock_shared_file(day_, station_timing(0ms));
    if (!lock.ok()) ::_exit(1);
    (void)replace_file(day_, [&](FileSink& sink) {
      (void)sink.write("K-0\n");
      (void)!::write(ready[1], "x", 1);
      std::this_thread::sleep_for(1h);
      return ok_status();
    });
    ::_exit(2);
  }
  ::close(ready[1]);
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(::kill(killed, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(killed, &status, 0), killed);

  const std::vector<Station> others = {{.name = "S0", .rounds = 3}, {.name = "S1", .rounds = 3}};
  run(others);  // each gives up with an error once the wait bound has passed
  expect_one_holder_at_a_time();
  expect_rows(others);
  expect_lock_free();
  for (const auto& entry : fs::directory_iterator(day_.parent_path())) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos)
        << "left by the killed station: " << entry.path();
  }
}

}  // namespace
}  // namespace bryl
