// The Linux edition's local cache folder when LOCALAPPDATA is not set, as on a station started
// from a desktop entry or a shell: the desktop's data folder takes its place.
#include <gtest/gtest.h>

#include "platform/local_app_data.h"
#include "services/settings/settings_folders.h"
#include "support/test_support.h"

namespace bryl {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;

TEST(LocalAppDataLinux, LocalAppDataElseXdgDataHomeElseHome) {
  // std::nullopt leaves a variable unset and "" sets it empty; the rows show that both are treated
  // alike.
  struct Row {
    std::optional<std::string> local_app_data, xdg_data_home, home;
    const char* expected;  // the local cache folder, or the error's text
  };
  // A non-empty LOCALAPPDATA wins. Failing that, an absolute XDG_DATA_HOME is used, and an empty
  // or relative one falls through to HOME/.local/share. A LOCALAPPDATA holding a lone 0xFF byte is
  // passed over. When HOME is also unset or empty, the error names LOCALAPPDATA.
  const Row rows[] = {
      {"/la", "/xdg", "/home/op", "/la/BRYL"},
      {std::nullopt, "/xdg", "/home/op", "/xdg/BRYL"},
      {"", "/xdg", "/home/op", "/xdg/BRYL"},
      {std::nullopt, std::nullopt, "/home/op", "/home/op/.local/share/BRYL"},
      {std::nullopt, "", "/home/op", "/home/op/.local/share/BRYL"},
      {std::nullopt, "relative/data", "/home/op", "/home/op/.local/share/BRYL"},
      {"\xff", std::nullopt, "/home/op", "/home/op/.local/share/BRYL"},
      {std::nullopt, std::nullopt, std::nullopt, "LOCALAPPDATA is not set"},
      {std::nullopt, std::nullopt, "", "LOCALAPPDATA is not set"},
  };
  for (const auto& row : rows) {
    // The three ScopedEnv objects are declared inside the loop body, so each pass sets exactly its
    // own row's values.
    ScopedEnv a("LOCALAPPDATA", row.local_app_data);
    ScopedEnv b("XDG_DATA_HOME", row.xdg_data_home);
    ScopedEnv c("HOME", row.home);
    auto folder = local_cache_folder();
    // One comparison covers both outcomes: the folder's path on success, or the error's display
    // text on failure.
    EXPECT_EQ(folder.ok() ? folder->string() : folder.error().display(), row.expected)
        << row.local_app_data.value_or("(unset)") << " " << row.xdg_data_home.value_or("(unset)")
        << " " << row.home.value_or("(unset)");
  }
}

// The per-PC settings commands through the command driver, with no LOCALAPPDATA at all.
TEST(LocalAppDataLinux, PerPcSettingsLoadAndSaveWithoutLocalAppData) {
  test::TempDir dir;
  // LOCALAPPDATA is set but empty, so the per-PC files must land under the temporary
  // XDG_DATA_HOME. COMPUTERNAME becomes pc_name in every answer.
  std::map<std::string, std::string> env{{"LOCALAPPDATA", ""},
                                         {"XDG_DATA_HOME", (dir / "data").string()},
                                         {"HOME", (dir / "home").string()},
                                         {"COMPUTERNAME", "ST-0500"}};
  // Each call runs the command driver from the station folder and keeps only the last output line,
  // or an empty string when there is none.
  auto invoke = [&](const std::string& name, const std::optional<std::string>& args = {}) {
    auto r = test::run_invoke(dir / "station", name, args, env);
    return r.lines.empty() ? std::string() : r.lines.back();
  };
  // A fresh station reports is_configured false; only the start of the answer is compared, since
  // the remaining defaults are long.
  const std::string plc = invoke("get_plc_config");
  EXPECT_TRUE(plc.starts_with(R"({"ok":{"pc_name":"ST-0500","is_configured":false,)")) << plc;
  EXPECT_EQ(invoke("get_keyence_config"),
            R"({"ok":{"pc_name":"ST-0500","is_configured":false,"ip":"","port":9004}})");
  const std::string limits = invoke("get_limit_settings");
  EXPECT_TRUE(limits.starts_with(R"({"ok":{"pc_name":"ST-0500","is_configured":false,"Angle":)"))
      << limits;
  // The Data Source Path defaults to the station's Configuration folder and is JSON-quoted so that
  // any escapes in the temporary path match.
  EXPECT_EQ(invoke("get_bartender_config"),
            R"({"ok":{"BarTender Executable":"","Folder Label Format":"","Data Source Path":)" +
                test::json_quoted((dir / "station" / "Configuration").string()) +
                R"(,"Confirmed On This PC":false}})");

  // The saved value is read back by a separate run, which shows it persisted through the data
  // folder, and is_configured flips to true.
  EXPECT_EQ(invoke("save_keyence_config", R"({"config":{"ip":"10.0.0.5","port":9005}})"),
            R"({"ok":null})");
  EXPECT_EQ(invoke("get_keyence_config"),
            R"({"ok":{"pc_name":"ST-0500","is_configured":true,"ip":"10.0.0.5","port":9005}})");
  // The saved config omits Data Source Path, so only the start and end of the next answer are
  // compared.
  EXPECT_EQ(invoke("save_bartender_config",
                   R"({"config":{"BarTender Executable":"/opt/bt","Folder Label Format":"/f"}})"),
            R"({"ok":null})");
  const std::string bartender = invoke("get_bartender_config");
  EXPECT_TRUE(bartender.starts_with(
      R"({"ok":{"BarTender Executable":"/opt/bt","Folder Label Format":"/f",)"))
      << bartender;
  // Saving marks the configuration as confirmed on this PC.
  EXPECT_TRUE(bartender.ends_with(R"("Confirmed On This PC":true}})")) << bartender;
}

}  // namespace
}  // namespace bryl
