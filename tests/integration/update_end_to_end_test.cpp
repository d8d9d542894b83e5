// A real update on this machine: a station running from a temporary folder is served a signed
// newer build by the stand-in, applies it, ends, and its replace script archives the old file and
// starts the new one, which answers get_app_version with the new number. Also the same with the
// install move made to fail, where the old version runs again.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "integration/update_standin.h"

namespace bryl {
namespace {

namespace fs = std::filesystem;

struct Started {
  long pid = 0;
  std::string answer;
};

class UpdateEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "root");
    fs::create_directories(dir_ / "keys");
    fs::create_directories(station_ / "Configuration");
    fs::copy_file(BRYL_UPDATE_ENTRY_PATH, station_ / "bryl");
    const std::string failure = server_.start();
    ASSERT_TRUE(failure.empty()) << failure;
    test::write_file(station_ / "Configuration" / "update_server.json",
                     "{\"url\":\"" + server_.base_url() + "\"}");
    // The newer build, signed with the release tool as a release is made.
    fs::copy_file(BRYL_UPDATE_NEXT_PATH, dir_ / "root" / "bryl-next");
    auto signed_by_tool = test::run_process(
        {BRYL_SIGN_RELEASE_PATH, key_.private_file.string(), (dir_ / "root/bryl-next").string()});
    ASSERT_EQ(signed_by_tool.exit_code, 0);
    ASSERT_EQ(signed_by_tool.lines.size(), 1u);
    server_.serve("BRYL/version.json", "{\"version\":\"0.3.4\",\"url\":\"" + server_.base_url() +
                                           "/bryl-next\",\"signature\":\"" +
                                           signed_by_tool.lines[0] + "\"}");
  }

  void TearDown() override {
    for (long pid : to_end_) kill(static_cast<pid_t>(pid), SIGTERM);
  }

  // Starts the station; it exits by itself once it has applied the update.
  int run_old_station() {
    return test::run_process({(station_ / "bryl").string()},
                             {{"BRYL_TEST_RELEASE_KEY", key_.public_file.string()},
                              {"BRYL_TEST_REPORT", report_.string()},
                              {"BRYL_TEST_APPLY_ONCE", (dir_ / "applied").string()},
                              {"LOCALAPPDATA", (dir_ / "cache").string()},
                              {"APPIMAGE", ""}})
        .exit_code;
  }

  std::vector<Started> versions_reported() {
    std::vector<Started> out;
    if (!fs::exists(report_)) return out;
    const std::regex line(R"(pid=(\d+) version=(.*))");
    std::istringstream in(test::read_file(report_));
    for (std::string l; std::getline(in, l);) {
      std::smatch m;
      if (std::regex_match(l, m, line)) out.push_back({std::stol(m[1]), m[2]});
    }
    return out;
  }

  // The station started after the first one, waiting for it up to 30 s.
  std::optional<Started> restarted() {
    for (int i = 0; i < 600; ++i) {
      auto v = versions_reported();
      if (v.size() >= 2) {
        to_end_.push_back(v[1].pid);
        return v[1];
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
  }

  test::TempDir dir_;
  fs::path station_ = dir_ / "station";
  fs::path report_ = dir_ / "report.txt";
  test::UpdateStandIn server_{dir_ / "root"};
  test::TestReleaseKey key_{dir_ / "keys"};
  std::vector<long> to_end_;
};

TEST_F(UpdateEndToEndTest, TheNewVersionStartsInPlaceOfTheOld) {
  const std::string old_bytes = test::read_file(station_ / "bryl");
  EXPECT_EQ(run_old_station(), 0);
  const std::string report = test::read_file(report_);
  EXPECT_NE(report.find(" apply={\"ok\":{\"message\":\"Downloaded v0.3.4. App will restart and "
                        "archive the old file to Version_0.3.3.\"}}"),
            std::string::npos)
      << report;
  auto next = restarted();
  ASSERT_TRUE(next) << test::read_file(report_);
  EXPECT_EQ(versions_reported()[0].answer, "{\"ok\":\"0.3.3\"}");
  EXPECT_EQ(next->answer, "{\"ok\":\"0.3.4\"}");
  EXPECT_EQ(test::read_file(station_ / "Version_0.3.3" / "bryl"), old_bytes);
  EXPECT_EQ(test::read_file(station_ / "bryl"), test::read_file(dir_ / "root" / "bryl-next"));
  EXPECT_FALSE(fs::exists(station_ / "bryl.new"));
  EXPECT_FALSE(fs::exists(station_ / "_bryl_apply_update.sh"));
  EXPECT_FALSE(fs::exists(station_ / "update_error.txt"));
}

TEST_F(UpdateEndToEndTest, AFailedInstallMoveLeavesTheOldVersionRunning) {
  const std::string old_bytes = test::read_file(station_ / "bryl");
  // The script waits for the station to end; by then the new file is gone.
  std::thread station([&] { EXPECT_EQ(run_old_station(), 0); });
  // The download and its check take a while on a loaded machine.
  for (int i = 0; i < 6000 && test::read_file(report_).find(" apply=") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::error_code ec;
  fs::remove(station_ / "bryl.new", ec);
  station.join();
  auto again = restarted();
  ASSERT_TRUE(again) << test::read_file(report_);
  EXPECT_EQ(again->answer, "{\"ok\":\"0.3.3\"}");
  EXPECT_EQ(test::read_file(station_ / "bryl"), old_bytes);
  EXPECT_EQ(test::read_file(station_ / "update_error.txt"), "Failed to install new exe\n");
  EXPECT_TRUE(fs::exists(station_ / "_bryl_apply_update.sh"));
}

}  // namespace
}  // namespace bryl
