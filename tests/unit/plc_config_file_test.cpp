/*
 * Tests the per-PC PLC settings file: reading it into a view for this PC, storing this PC's entry,
 * and handling missing, single-form, damaged and cache-only files. Each fixture makes an empty
 * program file at station/bryl in a temporary folder and points APPIMAGE at it. It also points
 * LOCALAPPDATA at a cache folder there and sets COMPUTERNAME to PC-B. The functions under test
 * therefore find the program copy under station/Configuration and the cache copy under
 * cache/BRYL/Configuration, and treat PC-B as this PC.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "services/plc/plc_config_file.h"
#include "support/test_support.h"

namespace bryl {
namespace {

using test::ScopedEnv;

const char* kEntry =
    R"({"port_name":"COM3","baud_rate":9600,"data_bits":7,"parity":"even","stop_bits":1,)"
    R"("station_number":0,"message_wait":0,"use_crlf":false,"sum_check":true,"timeout_ms":1500})";

class PlcConfigFileTest : public ::testing::Test {
 protected:
  std::filesystem::path program_file() const { return dir_ / "station" / "bryl"; }
  std::filesystem::path program_copy() const {
    return dir_ / "station" / "Configuration" / "plc_config.json";
  }
  std::filesystem::path cache_copy() const {
    return dir_ / "cache" / "BRYL" / "Configuration" / "plc_config.json";
  }
  // Builds settings that pass validation; the stores below succeed with them, and stored entries
  // are compared against them.
  PlcConfig config(const std::string& port = "COM3") const {
    PlcConfig c;
    c.port_name = port;
    c.baud_rate = 19200;
    c.data_bits = 8;
    c.parity = PlcParity::Even;
    c.stop_bits = 1;
    c.station_number = 1;
    c.timeout_ms = 1500;
    c.brand = PlcBrand::XinjeMitsubishi;
    return c;
  }

  test::TempDir dir_;
  // The comma expression writes the empty program file during member initialisation. This runs
  // after dir_ exists, since dir_ is declared first, and before the ScopedEnv members point at the
  // file.
  bool made_ = (test::write_file(program_file(), ""), true);
  ScopedEnv appimage_{"APPIMAGE", program_file().string()};
  ScopedEnv cache_{"LOCALAPPDATA", (dir_ / "cache").string()};
  ScopedEnv pc_{"COMPUTERNAME", "PC-B"};
};

TEST_F(PlcConfigFileTest, NoFileGivesDefaultsAndNotConfigured) {
  auto view = plc_config_view();
  ASSERT_TRUE(view.ok());
  // With no file, the view still carries this PC's name, is_configured false and the default
  // settings, with an empty port.
  EXPECT_EQ(write_plc_config_view(*view),
            R"({"pc_name":"PC-B","is_configured":false,"port_name":"","baud_rate":9600,)"
            R"("data_bits":7,"parity":"even","stop_bits":1,"station_number":0,"message_wait":0,)"
            R"("use_crlf":false,"sum_check":true,"timeout_ms":1500,"protocol":"programming_port",)"
            R"("brand":"fx2n_14mr","io_labels":[],"use_trigger_check":false,"trigger_input":"",)"
            R"("use_alert_io":false,"alert_io":""})");
  EXPECT_FALSE(plc_is_configured());
  // Asking for this PC's settings fails with a message naming the PC, rather than returning
  // defaults.
  auto mine = plc_config_for_this_pc();
  ASSERT_FALSE(mine.ok());
  EXPECT_EQ(mine.error(),
            AppError::message("PLC is not configured for this PC (PC-B). Please open Settings -> "
                              "PLC and Save first."));
  // An empty object with blanks around it reads as a file with no entries, so the PC is still not
  // configured.
  test::write_file(program_copy(), " {} \n");
  auto empty = load_plc_config_file();
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());
  EXPECT_FALSE(plc_is_configured());
}

TEST_F(PlcConfigFileTest, OlderSingleFormBecomesThisPcsEntryOnStore) {
  std::string single = kEntry;
  // Adds a brand just before the closing brace, making kEntry one bare record in the single form,
  // using the spelling fx2n14_mr.
  single.insert(single.size() - 1, R"(,"brand":"fx2n14_mr")");
  test::write_file(program_copy(), single);
  // A file holding one bare record counts as configured for the PC that reads it.
  EXPECT_TRUE(plc_is_configured());
  auto mine = plc_config_for_this_pc();
  ASSERT_TRUE(mine.ok());
  EXPECT_EQ(mine->brand, PlcBrand::Fx2n14mr);
  auto view = plc_config_view();
  ASSERT_TRUE(view.ok());
  EXPECT_TRUE(view->is_configured);
  EXPECT_EQ(view->config, *mine);

  PlcConfig fx = *mine;
  fx.port_name = "  COM4 (USB-SERIAL CH340) ";
  fx.use_trigger_check = true;
  fx.trigger_input = " X7 ";
  // Storing rewrites the file in the per-PC form, keyed by PC-B, with pretty-printed two-space
  // indentation.
  ASSERT_TRUE(store_plc_config(fx).ok());
  const std::string text = test::read_file(program_copy());
  // The port is stored as its first token, so "  COM4 (USB-SERIAL CH340) " becomes COM4, and the
  // brand is written in the fx2n_14mr spelling.
  EXPECT_EQ(text.rfind("{\n  \"PC-B\": {\n    \"port_name\": \"COM4\",\n", 0), 0u) << text;
  EXPECT_NE(text.find("\"brand\": \"fx2n_14mr\""), std::string::npos);
  // Validation trims the trigger only to check it; the record keeps its blanks.
  EXPECT_NE(text.find("\"trigger_input\": \" X7 \""), std::string::npos) << "stored as written";
  EXPECT_EQ(text.back(), '}');
}

TEST_F(PlcConfigFileTest, TwoPcsInOneFileInByteOrder) {
  test::write_file(program_copy(),
                   std::string(R"({"PC-C":)") + kEntry + R"(,"PC-A":)" + kEntry + "}");
  // PC-B is added to a file that already holds PC-C and then PC-A.
  ASSERT_TRUE(store_plc_config(config()).ok());
  auto entries = load_plc_config_file();
  ASSERT_TRUE(entries.ok());
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ(entries->at("PC-B"), config());
  const std::string text = test::read_file(program_copy());
  // After the store, keys come out in byte order, A before B before C, not in the order they were
  // read.
  const auto a = text.find("\"PC-A\""), b = text.find("\"PC-B\""), c = text.find("\"PC-C\"");
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  {
    // Another PC name reads its own entry from the same file.
    ScopedEnv other("COMPUTERNAME", "PC-A");
    auto theirs = plc_config_for_this_pc();
    ASSERT_TRUE(theirs.ok());
    EXPECT_EQ(theirs->port_name, "COM3");
  }
  // A lower-case pc-b finds no entry although PC-B is present.
  ScopedEnv lower("COMPUTERNAME", "pc-b");
  EXPECT_FALSE(plc_is_configured()) << "names are compared exactly";
}

TEST_F(PlcConfigFileTest, DamagedFileIsRefusedAndLeftUntouched) {
  // The four damages are: cut-off JSON, a top-level array, an entry missing most fields, and a
  // single record followed by extra text.
  for (const std::string& damaged :
       {std::string("{\"PC-A\": {\"port_name\": "), std::string("[1, 2]"),
        std::string(R"({"PC-A":{"port_name":"COM3"}})"), std::string(kEntry) + " trailing"}) {
    test::write_file(program_copy(), damaged);
    auto view = plc_config_view();
    ASSERT_FALSE(view.ok()) << damaged;
    EXPECT_EQ(view.error().kind(), AppError::Kind::Json) << damaged;
    EXPECT_FALSE(plc_is_configured());
    // The store fails with the same error as the view and leaves the damaged file unchanged, byte
    // for byte.
    auto stored = store_plc_config(config());
    ASSERT_FALSE(stored.ok()) << damaged;
    EXPECT_EQ(stored.error(), view.error());
    EXPECT_EQ(test::read_file(program_copy()), damaged);
  }
  test::write_file(program_copy(), R"({"PC-A":{"port_name":"COM3"}})");
  // An incomplete entry fits neither the per-PC form nor the single form, which gives this
  // message.
  EXPECT_EQ(plc_config_view().error().display(),
            "JSON error: data did not match any variant of untagged enum PlcFileRaw");
}

TEST_F(PlcConfigFileTest, InvalidSettingsAreNotStored) {
  // The port is blank and the baud rate is 0, but only the port error is reported, and no file is
  // written.
  PlcConfig bad = config("  ");
  bad.baud_rate = 0;
  auto stored = store_plc_config(bad);
  ASSERT_FALSE(stored.ok());
  EXPECT_EQ(stored.error(), AppError::message("COM port is required"));
  EXPECT_FALSE(std::filesystem::exists(program_copy()));
}

TEST_F(PlcConfigFileTest, StoreReplacesTheFileInOneStep) {
  test::write_file(program_copy(), std::string(R"({"PC-A":)") + kEntry + "}");
  const std::string before = test::read_file(program_copy());
  // A station that opened the file before the save keeps reading the whole old file. A Windows
  // stream holds it without delete sharing, which blocks any replace; the Windows platform tests
  // hold a file both ways.
  std::optional<std::ifstream> reader;
#ifndef _WIN32
  // This stream is opened before the store. It still reads the old contents afterwards only if the
  // store puts a new file in place rather than writing into the old one.
  reader.emplace(program_copy(), std::ios::binary);
#endif
  ASSERT_TRUE(store_plc_config(config()).ok());
  if (reader) {
    std::ostringstream seen;
    seen << reader->rdbuf();
    EXPECT_EQ(seen.str(), before);
  }
  EXPECT_NE(test::read_file(program_copy()), before);
  // Only the final file may remain in the folder after the store.
  for (const auto& entry : std::filesystem::directory_iterator(program_copy().parent_path())) {
    EXPECT_EQ(entry.path().filename(), "plc_config.json") << "no temporary file is left";
  }
}

TEST_F(PlcConfigFileTest, StoreFromTheCacheCopyWritesTheProgramCopy) {
  test::write_file(cache_copy(), std::string(R"({"PC-A":)") + kEntry + "}");
  // With no program copy present, the cache copy's PC-A entry is merged with PC-B into a new
  // program copy, and the cache copy stays unchanged.
  ASSERT_TRUE(store_plc_config(config()).ok());
  const std::string text = test::read_file(program_copy());
  EXPECT_NE(text.find("\"PC-A\""), std::string::npos);
  EXPECT_NE(text.find("\"PC-B\""), std::string::npos);
  EXPECT_EQ(test::read_file(cache_copy()), std::string(R"({"PC-A":)") + kEntry + "}");
}

TEST_F(PlcConfigFileTest, WriteFailureIsAnIoError) {
  // A regular file where the Configuration folder should be: the folder cannot be made.
  std::filesystem::remove_all(program_copy().parent_path());
  test::write_file(program_copy().parent_path(), "");
  auto stored = store_plc_config(config());
  ASSERT_FALSE(stored.ok());
  // Failing to make the folder gives the Io kind, distinct from the Json kind used for damaged
  // files.
  EXPECT_EQ(stored.error().kind(), AppError::Kind::Io) << stored.error().display();
}

}  // namespace
}  // namespace bryl
