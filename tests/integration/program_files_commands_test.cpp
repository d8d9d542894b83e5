// The commands that take a file name from the page, against a program folder that holds every
// file the program keeps for itself: none of those files may be read out or replaced.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "services/settings/program_files.h"
#include "support/test_support.h"

namespace bryl {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// Maps each entry name directly in the folder to its content. Two snapshots are equal only if no
// file was added, removed or changed.
std::map<std::string, std::string> folder_bytes(const fs::path& folder) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::directory_iterator(folder)) {
    out[entry.path().filename().string()] = test::read_file(entry.path());
  }
  return out;
}

class ProgramFileCommands : public ::testing::Test {
 protected:
  // The saved BarTender configuration points at a real executable and format folder. Each program
  // file is then seeded, a lock file is added, and before_ records the folder as every case must
  // leave it.
  void SetUp() override {
    test::write_file(station_ / "BarTender.exe", "");
    test::write_file(station_ / "BarTender_Format" / "x.btw", "format");
    // The route must get as far as its file name: a saved, confirmed executable on this PC.
    auto saved = call("save_bartender_config",
                      R"({"config":{"BarTender Executable":)" +
                          test::json_quoted((station_ / "BarTender.exe").string()) +
                          R"(,"Folder Label Format":)" +
                          test::json_quoted((station_ / "BarTender_Format").string()) + "}}");
    ASSERT_EQ(saved.lines, std::vector<std::string>{R"({"ok":null})"}) << saved.out;
    // Files the save did not already create get content that names themselves, so each holds
    // distinct bytes that an overwrite would change.
    for (const char* name : kProgramFiles) {
      if (!fs::exists(config_ / name))
        test::write_file(config_ / name, std::string("{\"own\":\"") + name + "\"}");
    }
    // The lock is among the names that must be refused, which the limit.json.lock XML case checks.
    test::write_file(config_ / "limit.json.lock", "held by ST-0400");
    before_ = folder_bytes(config_);
  }

  test::ProcessResult call(const std::string& name, const std::string& args) {
    return test::run_invoke(station_, name, args, env_);
  }

  test::TempDir dir_;
  fs::path station_ = dir_ / "station";
  fs::path config_ = station_ / "Configuration";
  // LOCALAPPDATA points inside the temporary folder. COMPUTERNAME sets the key that
  // save_json_limit_file stores under, which TheCommandsOwnFilesStillWork checks as ST-0390.
  std::map<std::string, std::string> env_{{"LOCALAPPDATA", (dir_ / "local").string()},
                                          {"COMPUTERNAME", "ST-0390"}};
  std::map<std::string, std::string> before_;
};

// Expected error from the format mapping commands. It names the mapping file that would be
// written, lower-cased and with .json added: "db" gives db.json and "Records_Path" gives
// records_path.json.
std::string mapping_refusal(const std::string& file) {
  return "This label format cannot get a field mapping: its mapping file would replace the "
         "program's own file " +
         file + ".";
}

// Expected error from the other commands. It names the file exactly as given, so "keyence_ip.json.
// " keeps its trailing dot and space.
std::string own_file_refusal(const std::string& name) {
  return name + " is one of the program's own settings files and cannot be used here";
}

// The BarTender path is empty and only the output name varies, so each refusal can come only from
// that name.
std::string csv_to(const std::string& name) {
  return R"({"bartenderPath":"","formatPath":"x.btw","csvOutputPath":")" + name +
         R"(","values":{"A1":"v"},"quantity":"1"})";
}

std::string xml_to(const std::string& name) {
  return R"({"bartenderPath":"","formatPath":"x","xmlOutputPath":")" + name + R"(","values":{}})";
}

TEST_F(ProgramFileCommands, EveryCallNamingAProgramFileIsRefusedAndNoFileChanges) {
  struct Case {
    const char* command;
    std::string args;
    std::string error;
  };
  const Case cases[] = {
      {"save_format_bartender_config",
       R"({"filename":"row_delete_password.json","payload":{"algorithm":"x"}})",
       mapping_refusal("row_delete_password.json")},
      {"save_format_bartender_config", R"({"filename":"db","payload":{}})",
       mapping_refusal("db.json")},
      {"save_format_bartender_config", R"({"filename":"Records_Path","payload":{}})",
       mapping_refusal("records_path.json")},
      {"read_format_bartender_config", R"({"filename":"db.json"})", mapping_refusal("db.json")},
      {"read_format_bartender_config", R"({"filename":"row_delete_password.json"})",
       mapping_refusal("row_delete_password.json")},
      {"read_format_bartender_config", R"({"filename":"db.key"})", mapping_refusal("db.key")},
      {"save_json_limit_file", R"({"filename":"db","payload":{"Angle":{}}})",
       own_file_refusal("db.json")},
      {"read_json_limit_file", R"({"filename":"plc_config"})", own_file_refusal("plc_config.json")},
      {"run_bartender_csv", csv_to("db.json"), own_file_refusal("db.json")},
      {"run_bartender_csv", csv_to("TB_Mater_Data.JSON"), own_file_refusal("TB_Mater_Data.JSON")},
      {"run_bartender_csv", csv_to("keyence_ip.json. "), own_file_refusal("keyence_ip.json. ")},
      {"run_bartender_xml", xml_to("db.key"), own_file_refusal("db.key")},
      {"run_bartender_xml", xml_to("limit.json.lock"), own_file_refusal("limit.json.lock")},
      {"run_bartender_xml_and_print",
       R"({"printerName":"P","bartenderPath":"","formatPath":"x","xmlOutputPath":"limit.json",)"
       R"("values":{}})",
       own_file_refusal("limit.json")},
  };
  // The snapshot is compared after every case rather than once at the end, so the trace names the
  // call that changed a file.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args);
    auto r = call(c.command, c.args);
    ASSERT_EQ(r.lines.size(), 1u) << r.out;
    // The refusal must be the call's only line: an err object carrying exactly the expected
    // message.
    EXPECT_EQ(ordered_json::parse(r.lines[0]), ordered_json({{"err", c.error}}));
    EXPECT_EQ(folder_bytes(config_), before_);
  }
}

TEST_F(ProgramFileCommands, TheCommandsOwnFilesStillWork) {
  // The seeded lock stands for another station's save, which this one would wait out.
  fs::remove(config_ / "limit.json.lock");
  // The limit file is open to this command. The saved payload lands under ST-0390 beside the
  // seeded "own" key, which is kept.
  EXPECT_EQ(call("save_json_limit_file", R"({"filename":"limit","payload":{"Angle":{}}})").lines,
            std::vector<std::string>{R"({"ok":null})"});
  EXPECT_EQ(ordered_json::parse(test::read_file(config_ / "limit.json")),
            ordered_json::parse(R"({"ST-0390":{"Angle":{}},"own":"limit.json"})"));
  // A format name that is not a program file round-trips: it is saved without .json and read back
  // with it.
  EXPECT_EQ(call("save_format_bartender_config",
                 R"({"filename":"A-23 Digits-Manual","payload":{"Part Number":"A1"}})")
                .lines,
            std::vector<std::string>{R"({"ok":null})"});
  EXPECT_EQ(call("read_format_bartender_config", R"({"filename":"A-23 Digits-Manual.json"})").lines,
            std::vector<std::string>{R"({"ok":{"Part Number":"A1"}})"});
}

}  // namespace
}  // namespace bryl
