// The SQL Server client files that the program and the driver write at start: one folder per
// user, one file per running process, none left of processes that have ended.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <regex>
#include <set>

#include "support/test_support.h"

namespace bryl {
namespace {

namespace fs = std::filesystem;

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The id of a process that has just ended.
long ended_process_id() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return static_cast<long>(child);
}

class SqlClientFiles : public ::testing::Test {
 protected:
  test::TempDir dir_;
  fs::path tmp_ = dir_ / "tmp";
  fs::path folder_ = tmp_ / ("bryl-sql-" + std::to_string(::geteuid()));
  fs::path errors_ = dir_ / "stderr.txt";

  void SetUp() override { fs::create_directories(tmp_); }

  // The driver with no session runtime folder, so that its files go under `tmp_`.
  test::ProcessResult run(const std::vector<std::string>& args, const fs::path& input = {}) {
    std::vector<std::string> argv = {BRYL_INVOKE_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    test::write_file(dir_ / "station" / "bryl", "");
    return test::run_process(argv,
                             {{"XDG_RUNTIME_DIR", ""},
                              {"TMPDIR", tmp_.string()},
                              {"APPIMAGE", (dir_ / "station" / "bryl").string()}},
                             input, errors_);
  }
};

TEST_F(SqlClientFiles, EndedProcessesLeaveNothingAndRunningOnesKeepTheirFiles) {
  fs::create_directories(folder_);
  const std::string ended = std::to_string(ended_process_id());
  const std::string running = std::to_string(::getpid());
  const std::set<std::string> kept = {"freetds-" + running + ".conf",
                                      "freetds-" + running + ".conf.lock", "notes.txt",
                                      "freetds-x.conf", "freetds-" + ended + ".txt"};
  for (const auto& name : kept) test::write_file(folder_ / name, "");
  for (const auto& name : {"freetds-" + ended + ".conf", "freetds-" + ended + ".conf.lock",
                           ".freetds-" + ended + ".conf.tmp-" + ended + "-1-2-3"}) {
    test::write_file(folder_ / name, "");
  }

  // A run ends without tearing down, as the program does: its file stays until the next start
  // finds its process gone, so one is left whatever the number of runs.
  test::write_file(dir_ / "session.txt", "get_app_version\n");
  std::string previous;
  for (int n = 0; n < 3; ++n) {
    auto r = n == 1 ? run({"--stdin"}, dir_ / "session.txt") : run({"get_app_version"});
    EXPECT_EQ(r.lines, std::vector<std::string>{R"({"ok":"0.3.3"})"}) << test::read_file(errors_);
    std::vector<std::string> added;
    const auto names = names_in(folder_);
    std::set_difference(names.begin(), names.end(), kept.begin(), kept.end(),
                        std::back_inserter(added));
    ASSERT_EQ(added.size(), 1u) << "run " << n << ": " << testing::PrintToString(names);
    EXPECT_TRUE(std::regex_match(added[0], std::regex(R"(freetds-\d+\.conf)"))) << added[0];
    EXPECT_NE(added[0], previous);
    previous = added[0];
  }
  EXPECT_EQ(names_in(tmp_), std::set<std::string>{folder_.filename().string()});
}

TEST_F(SqlClientFiles, AFolderOthersCouldHavePlacedIsRefused) {
  fs::create_directories(dir_ / "elsewhere");
  struct Case {
    const char* what;
    void (*make)(const fs::path& folder, const fs::path& elsewhere);
    const char* ending;
  };
  const Case cases[] = {
      {"a link", [](const fs::path& f, const fs::path& e) { fs::create_directory_symlink(e, f); },
       " is a symbolic link"},
      {"a file", [](const fs::path& f, const fs::path&) { test::write_file(f, ""); },
       " is not a folder"},
      {"another user's",
       [](const fs::path& f, const fs::path&) {
         fs::create_directory(f);
         ASSERT_EQ(::chown(f.c_str(), 65534, 65534), 0);
       },
       " belongs to another user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder_);
    c.make(folder_, dir_ / "elsewhere");
    run({"get_app_version"});
    EXPECT_EQ(test::read_file(errors_),
              "bryl-invoke: the SQL Server client folder " + folder_.string() + c.ending + "\n");
    EXPECT_TRUE(fs::is_empty(dir_ / "elsewhere"));
  }
  // A folder of this user's that others may enter is closed again.
  fs::remove_all(folder_);
  fs::create_directory(folder_);
  fs::permissions(folder_, fs::perms(0755));
  run({"get_app_version"});
  EXPECT_EQ(test::read_file(errors_), "");
  EXPECT_EQ(fs::status(folder_).permissions() & fs::perms::all, fs::perms::owner_all);
}

}  // namespace
}  // namespace bryl
