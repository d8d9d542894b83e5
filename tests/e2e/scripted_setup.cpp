/*
 * Provides a SetupSystem driven by a JSON script file, for tests. The queries answer from one
 * snapshot of the script that is read at creation. Each run call re-reads the file, appends the
 * call to a log when one is named, and answers with that program's scripted exit code and output.
 * A successful install, rm or usermod call then leaves the effect the real command would have.
 */
#include "e2e/scripted_setup.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "services/files/atomic_file.h"

namespace bryl::test {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

json read_script(const fs::path& script) {
  std::ifstream in(script, std::ios::binary);
  // Parsing is done without exceptions, so a malformed or unreadable script gives a discarded JSON
  // value rather than throwing.
  return json::parse(in, nullptr, false);
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::optional<platform::GroupEntry> group_of(const json& script) {
  // A missing name, gid or member list defaults to "", 0 or an empty list.
  const json group = script.value("group", json());
  if (!group.is_object()) return std::nullopt;
  return platform::GroupEntry{group.value("name", ""), group.value("gid", 0u),
                              group.value("members", std::vector<std::string>())};
}

// What the real command line would have left behind.
void take_effect(const fs::path& script, const std::vector<std::string>& argv) {
  // The program is the file name of the second argument: "/usr/bin/install" gives "install". at()
  // throws when fewer than two arguments are given.
  const std::string program = fs::path(argv.at(1)).filename().string();
  json state = read_script(script);
  if (program == "install") {
    std::error_code ec;
    // Copies the second-to-last argument onto the last one, as install does; a failed copy is
    // ignored.
    fs::copy_file(argv[argv.size() - 2], argv.back(), fs::copy_options::overwrite_existing, ec);
  } else if (program == "rm") {
    std::error_code ec;
    fs::remove(argv.back(), ec);
  } else if (program == "usermod" && state.contains("group")) {
    // The last argument is appended to the group's members and the script is rewritten, so later
    // reads of the file see the new member.
    state["group"]["members"].push_back(argv.back());
    (void)replace_file_contents(script, state.dump(2));
  }
}

Result<platform::ProgramOutcome> run_recorded(const fs::path& script,
                                              const std::vector<std::string>& argv) {
  const json state = read_script(script);
  json call = {{"argv", argv}};
  // When there are fewer than two arguments the program name is empty, so the default answer is
  // used.
  const std::string program = argv.size() > 1 ? fs::path(argv[1]).filename().string() : "";
  // For install, the content of the staged source file is recorded with the call, so a test can
  // check what would have been installed.
  if (program == "install") call["staged"] = read_text(argv[argv.size() - 2]);
  if (state.contains("calls")) {
    // Each call is appended as one JSON line to the file named by "calls".
    std::ofstream calls(state["calls"].get<std::string>(), std::ios::app | std::ios::binary);
    calls << call.dump() << '\n';
  }
  const json answer = state.value("answers", json::object()).value(program, json::object());
  // A program with no scripted answer succeeds with exit code 0 and empty output.
  platform::ProgramOutcome outcome{answer.value("exit_code", 0), answer.value("output", "")};
  if (outcome.exit_code == 0 && argv.size() > 1) take_effect(script, argv);
  return outcome;
}

}  // namespace

SetupSystem scripted_setup(const fs::path& script) {
  const json state = read_script(script);
  SetupSystem s;
  s.supported = true;
  // These lambdas capture the state read at creation, so a later usermod rewrite of the script is
  // not seen by this SetupSystem's group queries.
  s.user_name = [state] { return state.value("user", ""); };
  s.group_by_name = [state](const std::string& name) -> std::optional<platform::GroupEntry> {
    auto group = group_of(state);
    return group && group->name == name ? group : std::nullopt;
  };
  s.group_by_id = [state](std::uint32_t gid) -> std::optional<platform::GroupEntry> {
    auto group = group_of(state);
    return group && group->gid == gid ? group : std::nullopt;
  };
  // The device group and the user's primary group are always reported as unknown.
  s.device_group = [](const std::string&) { return std::optional<std::uint32_t>(); };
  s.user_primary_group = [](const std::string&) { return std::optional<std::uint32_t>(); };
  s.process_groups = [state] {
    return state.value("process_groups", std::vector<std::uint32_t>());
  };
  s.wired_adapters = [state] {
    std::vector<platform::NetworkAdapter> adapters;
    for (const auto& a : state.value("adapters", json::array())) {
      adapters.push_back({a.value("name", ""), a.value("mac", ""), a.value("is_usb", false),
                          a.value("is_up", false), a.value("ipv4", std::vector<std::string>())});
    }
    return adapters;
  };
  s.find_program = [state](const std::string& name) -> std::optional<fs::path> {
    const json programs = state.value("programs", json::object());
    if (!programs.contains(name)) return std::nullopt;
    return fs::path(programs[name].get<std::string>());
  };
  s.run = [script](const std::vector<std::string>& argv) { return run_recorded(script, argv); };
  // When the script sets no "netplan_file", the real netplan path is used.
  s.netplan_file = state.value("netplan_file", std::string(kNetplanFile));
  // Staged files are placed beside the script.
  s.staging_folder = script.parent_path();
  return s;
}

}  // namespace bryl::test
