// The include rule of the README's Layout, read from src/: includes run one way, startup ->
// commands -> shell, services and state -> runtime, platform -> lib, and inside services from the
// upper subsystems to the lower ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Upward includes that are known and not yet mended. Nothing may be added here; an entry that no
// longer occurs fails the test, so the list only shrinks.
const std::set<std::pair<std::string, std::string>> kAllowedForNow = {};

// Headers made by the build, by where they come from.
const std::map<std::string, std::string> kGeneratedHeaders = {
    {"lib/app_version.h", "lib"},            // src/lib/app_version.h.in
    {"update/release_public_key.h", "lib"},  // app/update: data, includes nothing
};

// The folders of src/ from the bottom up; a folder may include its own and the lower levels.
// Beside each other on one level: runtime and platform include neither the other, nor do the
// shell and services or state; services and state use each other (a state holds a service's
// connection).
const std::map<std::string, int> kLevels = {
    {"lib", 1},   {"runtime", 2},  {"platform", 2}, {"shell", 3},
    {"state", 3}, {"services", 3}, {"commands", 4}, {"startup", 5},
};

// The subsystems of src/services from the bottom up; those on one level do not include each
// other.
const std::map<std::string, int> kServiceLevels = {
    {"files", 1},   {"settings", 2}, {"db", 3},    {"records", 3}, {"labels", 3},  {"plc", 3},
    {"scanner", 3}, {"update", 3},   {"share", 4}, {"steps", 4},   {"station", 5}, {"sync", 5},
};

struct Place {
  std::string folder;     // lib, platform, ..., services
  std::string subsystem;  // for services
};

std::optional<Place> place_of(const std::string& path) {
  const auto slash = path.find('/');
  if (slash == std::string::npos) return std::nullopt;
  Place place{path.substr(0, slash), ""};
  if (place.folder == "services") {
    const auto next = path.find('/', slash + 1);
    if (next == std::string::npos) return std::nullopt;
    place.subsystem = path.substr(slash + 1, next - slash - 1);
  }
  return place;
}

// Empty when the include runs the allowed way, else why not.
std::string judge(const std::string& file, const std::string& included) {
  if (file == "main.cpp") return {};  // the program's entry sits above everything
  auto from = place_of(file);
  std::string target = included;
  if (auto generated = kGeneratedHeaders.find(included); generated != kGeneratedHeaders.end()) {
    target = generated->second + "/" + included;
  }
  auto to = place_of(target);
  if (!from || !kLevels.contains(from->folder)) return "a file outside the folders of src/";
  if (!to || !kLevels.contains(to->folder)) return "an include outside the folders of src/";
  // A subsystem's internal/ headers are its own: outside it, its public headers are the way in.
  if (to->folder == "services" && target.find("/internal/") != std::string::npos &&
      (from->folder != "services" || from->subsystem != to->subsystem)) {
    return "services/" + to->subsystem + "/internal/ is for services/" + to->subsystem + " alone";
  }
  if (from->folder == "services" && to->folder == "services") {
    if (!kServiceLevels.contains(from->subsystem) || !kServiceLevels.contains(to->subsystem)) {
      return "a services subsystem the rule does not name";
    }
    if (from->subsystem == to->subsystem) return {};
    const int a = kServiceLevels.at(from->subsystem);
    const int b = kServiceLevels.at(to->subsystem);
    if (b < a) return {};
    return b == a ? "services/" + from->subsystem + " and services/" + to->subsystem +
                        " sit beside each other"
                  : "services/" + to->subsystem + " is above services/" + from->subsystem;
  }
  if (from->folder == to->folder) return {};
  const std::set<std::string> pair{from->folder, to->folder};
  if (pair == std::set<std::string>{"services", "state"}) return {};
  const int a = kLevels.at(from->folder);
  const int b = kLevels.at(to->folder);
  if (b < a) return {};
  return b == a ? from->folder + " and " + to->folder + " sit beside each other"
                : to->folder + " is above " + from->folder;
}

struct Include {
  std::string file;  // relative to src/
  std::string included;
};

std::vector<Include> includes_of(const fs::path& src) {
  const std::regex quoted(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::vector<Include> out;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp" && ext != ".in")) continue;
    const std::string file = entry.path().lexically_relative(src).generic_string();
    std::ifstream in(entry.path());
    std::string line;
    std::smatch match;
    while (std::getline(in, line)) {
      if (std::regex_search(line, match, quoted)) out.push_back({file, match[1].str()});
    }
  }
  std::sort(out.begin(), out.end(), [](const Include& a, const Include& b) {
    return std::tie(a.file, a.included) < std::tie(b.file, b.included);
  });
  return out;
}

std::vector<std::string> breaches(const std::vector<Include>& includes) {
  std::vector<std::string> out;
  for (const auto& inc : includes) {
    if (kAllowedForNow.contains({inc.file, inc.included})) continue;
    if (auto why = judge(inc.file, inc.included); !why.empty()) {
      out.push_back(inc.file + " includes " + inc.included + ": " + why);
    }
  }
  return out;
}

const fs::path kSource = fs::path(BRYL_SOURCE_DIR) / "src";

TEST(IncludeDirection, EveryIncludeOfSrcRunsDownward) {
  const auto includes = includes_of(kSource);
  ASSERT_GT(includes.size(), 500u) << "src/ was not read";
  EXPECT_EQ(breaches(includes), std::vector<std::string>{});
  for (const auto& [file, included] : kAllowedForNow) {
    const bool still = std::any_of(includes.begin(), includes.end(), [&](const Include& inc) {
      return inc.file == file && inc.included == included;
    });
    EXPECT_TRUE(still) << file << " no longer includes " << included
                       << ": take it off the allowed list";
  }
}

TEST(IncludeDirection, TheRuleRefusesUpwardAndSidewaysIncludes) {
  struct Case {
    const char* file;
    const char* included;
    const char* why;  // empty when allowed
  };
  const Case cases[] = {
      {"commands/db.cpp", "shell/app.h", ""},
      {"startup/run.cpp", "commands/app.h", ""},
      {"state/db_state.h", "services/db/sql_connection.h", ""},
      {"services/db/db_watchdog.h", "state/db_state.h", ""},
      {"services/sync/sync.cpp", "services/share/record_publish.h", ""},
      {"state/updater_state.h", "update/release_public_key.h", ""},
      {"lib/text.cpp", "platform/files.h", "platform is above lib"},
      {"services/plc/plc_session.cpp", "shell/app.h", "services and shell sit beside each other"},
      {"shell/app.cpp", "state/db_state.h", "shell and state sit beside each other"},
      {"runtime/runtime.cpp", "platform/thread.h", "runtime and platform sit beside each other"},
      {"platform/linux/files.cpp", "services/files/atomic_file.h", "services is above platform"},
      {"commands/db.cpp", "startup/setup.h", "startup is above commands"},
      {"services/settings/config_copy.cpp", "services/records/records_location.h",
       "services/records is above services/settings"},
      {"services/db/row_delete.cpp", "services/records/record_files.h",
       "services/db and services/records sit beside each other"},
      {"services/records/record_merge.cpp", "services/records/internal/record_writes_unlocked.h",
       ""},
      {"services/share/record_publish.cpp", "services/records/internal/record_writes_unlocked.h",
       "services/records/internal/ is for services/records alone"},
      {"commands/records.cpp", "services/records/internal/record_writes_unlocked.h",
       "services/records/internal/ is for services/records alone"},
      {"services/plc/plc_session.cpp", "services/scanner/keyence_read.h",
       "services/plc and services/scanner sit beside each other"},
      {"services/newthing/a.cpp", "services/files/file_bytes.h",
       "a services subsystem the rule does not name"},
      {"lib/text.cpp", "generated/other.h", "an include outside the folders of src/"},
  };
  for (const Case& c : cases) EXPECT_EQ(judge(c.file, c.included), c.why) << c.file;
}

TEST(IncludeDirection, AnUpwardIncludeAddedToTheTreeFails) {
  auto includes = includes_of(kSource);
  includes.push_back({"services/files/file_bytes.cpp", "services/records/record_files.h"});
  EXPECT_EQ(breaches(includes),
            std::vector<std::string>{"services/files/file_bytes.cpp includes "
                                     "services/records/record_files.h: services/records is above "
                                     "services/files"});
}

}  // namespace
