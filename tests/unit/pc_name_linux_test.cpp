// The Linux edition's PC name when neither COMPUTERNAME nor HOSTNAME is set, as on a station
// started from a desktop entry or a service: the system's host name. Each station here is the
// command driver in a UTS namespace of its own, so that it has its own host name.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/test_support.h"

namespace bryl {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

class PcNameLinux : public ::testing::Test {
 protected:
  test::TempDir dir_;
  fs::path station_ = dir_ / "station";
  // Empty values are unset in the driver's environment.
  std::map<std::string, std::string> env_{{"COMPUTERNAME", ""},
                                          {"HOSTNAME", ""},
                                          {"LOCALAPPDATA", (dir_ / "cache").string()},
                                          {"APPIMAGE", (station_ / "bryl").string()}};

  void SetUp() override { test::write_file(station_ / "bryl", ""); }

  // The answer line of one command run by a station whose host name is `host`.
  std::string invoke_on_host(const std::string& host, const std::string& name,
                             const std::optional<std::string>& args = {}) {
    std::vector<std::string> argv = {
        "/usr/bin/unshare",
        "--uts",
        "/bin/sh",
        "-c",
        R"(printf '%s' "$1" > /proc/sys/kernel/hostname || exit 125; shift; exec "$@")",
        "sh",
        host,
        BRYL_INVOKE_PATH,
        name};
    if (args) argv.push_back(*args);
    auto r = test::run_process(argv, env_);
    EXPECT_NE(r.exit_code, 125) << "the host name " << host << " could not be set";
    return r.lines.empty() ? std::string() : r.lines.back();
  }

  static std::string pc_name_of(const std::string& answer) {
    auto parsed = ordered_json::parse(answer, nullptr, false);
    if (!parsed.is_object() || !parsed.contains("ok")) return "no answer: " + answer;
    return parsed["ok"]["pc_name"].get<std::string>();
  }
};

TEST_F(PcNameLinux, TheNameHostnamePrints) {
  auto printed = test::run_process({"/bin/sh", "-c", "hostname"});
  ASSERT_EQ(printed.exit_code, 0);
  ASSERT_EQ(printed.lines.size(), 1u);
  auto r = test::run_invoke(station_, "get_records_path_config", std::nullopt, env_);
  ASSERT_FALSE(r.lines.empty());
  EXPECT_EQ(pc_name_of(r.lines.back()), printed.lines.front());
}

TEST_F(PcNameLinux, HostNameTrimmedAndAfterTheVariables) {
  struct Row {
    const char* host;
    std::map<std::string, std::string> variables;
    const char* expected;
  };
  const Row rows[] = {
      {"ST-LINUX-7", {}, "ST-LINUX-7"},
      {"  ST-9 \t", {}, "ST-9"},
      {" ", {}, "Unknown_PC"},
      {"\xff\xfe", {}, "Unknown_PC"},
      {"ST-LINUX-7", {{"HOSTNAME", " ST-ENV "}}, "ST-ENV"},
      {"ST-LINUX-7", {{"COMPUTERNAME", "ST-WIN"}, {"HOSTNAME", "ST-ENV"}}, "ST-WIN"},
      {"ST-LINUX-7", {{"COMPUTERNAME", " "}, {"HOSTNAME", " "}}, "ST-LINUX-7"},
  };
  for (const auto& row : rows) {
    for (const auto& [name, value] : row.variables) env_[name] = value;
    EXPECT_EQ(pc_name_of(invoke_on_host(row.host, "get_records_path_config")), row.expected)
        << "host [" << row.host << "]";
    for (const auto& [name, value] : row.variables) env_[name] = "";
  }
}

// One program folder shared by two stations: each keeps its own entry.
TEST_F(PcNameLinux, TwoStationsKeepTwoEntriesInOneFolder) {
  EXPECT_EQ(
      invoke_on_host("ST-A", "save_keyence_config", R"({"config":{"ip":"10.0.0.1","port":9004}})"),
      R"({"ok":null})");
  EXPECT_EQ(
      invoke_on_host("ST-B", "save_keyence_config", R"({"config":{"ip":"10.0.0.2","port":9005}})"),
      R"({"ok":null})");

  const auto file = ordered_json::parse(
      test::read_file(station_ / "Configuration" / "keyence_ip.json"), nullptr, false);
  EXPECT_EQ(file, ordered_json::parse(R"({"ST-A":{"ip":"10.0.0.1","port":9004},
                                          "ST-B":{"ip":"10.0.0.2","port":9005}})"));
  EXPECT_EQ(invoke_on_host("ST-A", "get_keyence_config"),
            R"({"ok":{"pc_name":"ST-A","is_configured":true,"ip":"10.0.0.1","port":9004}})");
  EXPECT_EQ(invoke_on_host("ST-B", "get_keyence_config"),
            R"({"ok":{"pc_name":"ST-B","is_configured":true,"ip":"10.0.0.2","port":9005}})");
}

}  // namespace
}  // namespace bryl
