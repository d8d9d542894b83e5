#include "services/records/share_file_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/test_support.h"

namespace bryl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void append_line(const fs::path& file, const std::string& line) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  const std::string text = line + "\n";
  if (fd >= 0 && ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    ::_exit(3);
  }
  ::close(fd);
}

// One station's write: under the lock, a slow read-modify-write of the day file that a second
// holder at the same time would undo, framed by its entry and exit in the journal.
int station_writes(const fs::path& day, const fs::path& journal, const std::string& name) {
  ShareLockTiming timing;
  timing.poll = 5ms;  // the 60 s staleness bound stays as it is
  {
    auto lock = lock_shared_file(day, timing);
    if (!lock.ok()) return 1;
    append_line(journal, "in " + name);
    const std::string rows = test::read_file(day);
    std::this_thread::sleep_for(50ms);
    std::ofstream(day, std::ios::binary | std::ios::trunc) << rows << name << "\n";
    append_line(journal, "out " + name);
  }
  return 0;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(ShareFileLock, ThreeStationsBreakingOneStaleLockAtOnceTakeTurnsAndLoseNoRow) {
  test::TempDir dir;
  fs::create_directories(dir / "station");
  test::write_file(dir / "station" / "bryl", "");
  test::ScopedEnv appimage("APPIMAGE", (dir / "station" / "bryl").string());
  const fs::path day = dir / "Record_2025_03_07.csv";
  const fs::path journal = dir / "journal";
  test::write_file(day, "");
  // Left behind by a station that died two minutes ago.
  test::write_file(share_lock_path(day), "LINE-9 4242 2025-03-07 08:00:00\n");
  fs::last_write_time(share_lock_path(day), fs::file_time_type::clock::now() - 2min);

  // The stations wait on one pipe, so that its closing starts all three at the same moment.
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  std::vector<pid_t> stations;
  for (const char* name : {"S1", "S2", "S3"}) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(start[1]);
      char c;
      while (::read(start[0], &c, 1) > 0) {
      }
      ::_exit(station_writes(day, journal, name));
    }
    stations.push_back(pid);
  }
  ::close(start[0]);
  ::close(start[1]);
  for (const pid_t pid : stations) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "station " << pid;
  }

  const auto turns = lines_of(test::read_file(journal));
  ASSERT_EQ(turns.size(), 6u) << test::read_file(journal);
  for (std::size_t i = 0; i < turns.size(); i += 2) {
    if (!turns[i].starts_with("in ") || turns[i + 1] != "out " + turns[i].substr(3)) {
      ADD_FAILURE() << "two stations held the lock at once:\n" << test::read_file(journal);
      break;
    }
  }
  auto rows = lines_of(test::read_file(day));
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::string>{"S1", "S2", "S3"}));
  EXPECT_FALSE(fs::exists(share_lock_path(day)));
}

}  // namespace
}  // namespace bryl
