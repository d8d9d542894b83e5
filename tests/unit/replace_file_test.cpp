/*
 * Tests the replace of a file's contents: the new contents go into a temporary file beside the
 * target, which is then renamed over it. A failure reports which step failed. Temporary names
 * follow "." + name + ".tmp-<pid>-<machine>-0-1", and a replace or a folder sweep removes only
 * those whose writer process on this machine no longer runs. Killing a writer at random moments
 * must leave either the old or the new content.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <thread>

#include "platform/process.h"
#include "services/files/atomic_file.h"
#include "support/test_support.h"

namespace bryl {
namespace {

namespace fs = std::filesystem;

// Lists the file names in folder other than keep. An empty keep path lists them all.
std::vector<std::string> other_names(const fs::path& folder, const fs::path& keep) {
  std::vector<std::string> out;
  for (auto& e : fs::directory_iterator(folder)) {
    if (e.path() != keep) out.push_back(e.path().filename().string());
  }
  return out;
}

// A process id that ran and is gone.
long dead_pid() {
  // The child exits at once and is reaped, so the returned pid names a process that has finished.
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// Builds a temporary name in the writer's pattern. For example, temp_of("a.csv", 12, 3) gives
// ".a.csv.tmp-12-3-0-1".
std::string temp_of(const std::string& name, long pid, unsigned long machine) {
  return "." + name + ".tmp-" + std::to_string(pid) + "-" + std::to_string(machine) + "-0-1";
}

TEST(ReplaceFile, EachFailingStepIsNamed) {
  test::TempDir dir;
  test::write_file(dir / "plain", "x");
  fs::create_directories(dir / "busy" / "inside");
  struct Case {
    const char* what;
    fs::path target;
    std::function<Status(FileSink&)> produce;
    ReplaceStep step;
  };
  // The three targets fail at three different steps. A parent that is a regular file fails at
  // CreateTemp, the producer's own error fails at Write, and a non-empty folder in the target's
  // place fails at Rename.
  const std::vector<Case> cases = {
      {"folder under a file", dir / "plain" / "a.json", [](FileSink& s) { return s.write("{}"); },
       ReplaceStep::CreateTemp},
      {"producer fails", dir / "b.json",
       [](FileSink&) -> Status { return AppError::message("stopped"); }, ReplaceStep::Write},
      {"target is a folder that is not empty", dir / "busy",
       [](FileSink& s) { return s.write("{}"); }, ReplaceStep::Rename},
  };
  for (const auto& c : cases) {
    auto failed = try_replace_file(c.target, c.produce);
    ASSERT_TRUE(failed.has_value()) << c.what;
    EXPECT_EQ(failed->step, c.step) << c.what;
  }
  // The producer's error reaches the caller unchanged.
  EXPECT_EQ(try_replace_file(dir / "b.json",
                             [](FileSink&) -> Status { return AppError::message("stopped"); })
                ->error.display(),
            "stopped");
  // Only "plain" and "busy" remain, so no failure left a temporary file.
  EXPECT_EQ(other_names(dir.path(), {}).size(), 2u) << "no temporary file is left";
}

TEST(ReplaceFile, RemovesOnlyTemporaryFilesOfWritersThatNoLongerRun) {
  test::TempDir dir;
  const fs::path target = dir / "Record_2025_03_07.csv";
  const unsigned long here = platform::machine_tag();
  const std::string dead = temp_of("Record_2025_03_07.csv", dead_pid(), here);
  // The parent of the test process is still running, so its temporary file must survive.
  const std::string running = temp_of("Record_2025_03_07.csv", ::getppid(), here);
  const std::string own = temp_of("Record_2025_03_07.csv", ::getpid(), here);
  // Another station of a shared folder, written just now: its writer may be at work.
  const std::string other_machine = temp_of("Record_2025_03_07.csv", dead_pid(), here + 1);
  // These names belong to another target, so a replace of this target leaves them alone.
  const std::string other_file = temp_of("Record_2025_03_08.csv", dead_pid(), here);
  // This name does not follow the pid-machine pattern, so it is never touched.
  const std::string look_alike = ".Record_2025_03_07.csv.tmp-x";
  for (const auto& name : {dead, running, own, other_machine, other_file, look_alike}) {
    test::write_file(dir / name, "half");
  }
  ASSERT_TRUE(replace_file_contents(target, "new").ok());
  auto left = other_names(dir.path(), target);
  std::sort(left.begin(), left.end());
  // Of the six, the replace removed only dead's file.
  std::vector<std::string> expected = {running, own, other_machine, other_file, look_alike};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);

  // The start's sweep of a folder finds them for every file.
  remove_stale_temp_files_in(dir.path());
  EXPECT_FALSE(fs::exists(dir / other_file));
  EXPECT_TRUE(fs::exists(dir / running));
  EXPECT_TRUE(fs::exists(dir / other_machine));
  EXPECT_TRUE(fs::exists(dir / look_alike));
}

TEST(ReplaceFile, AReplaceKilledAtAnyMomentLeavesTheOldOrTheNewFile) {
  test::TempDir dir;
  const fs::path target = dir / "Record_2025_03_07.csv";
  // 256 KiB per version makes a write last long enough for a kill to land inside it.
  const std::string a(256 * 1024, 'a');
  const std::string b(256 * 1024, 'b');
  test::write_file(target, a);
  // The fixed seed makes the kill delays the same on every run.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> delay_us(0, 20000);
  int killed_with_temp_left = 0;
  for (int round = 0; round < 100; ++round) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child alternates between b and a forever and only ends when it is killed.
      for (int i = 0;; ++i) (void)replace_file_contents(target, i % 2 ? a : b);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    const std::string content = test::read_file(target);
    // Whatever moment the kill hit, the target holds one whole version.
    ASSERT_TRUE(content == a || content == b) << "round " << round << ": " << content.size();
    if (!other_names(dir.path(), target).empty()) ++killed_with_temp_left;
    // The dead child's temporary file is cleaned by this replace, which the next assertion checks.
    ASSERT_TRUE(replace_file_contents(target, content).ok());
    ASSERT_TRUE(other_names(dir.path(), target).empty()) << "round " << round;
  }
  // Otherwise the kills never fell inside a replace and the test proved nothing.
  EXPECT_GT(killed_with_temp_left, 0);
}

}  // namespace
}  // namespace bryl
