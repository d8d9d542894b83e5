/*
 * Checks the label-printing routes: the exact bytes of the CSV data source and the XML script, the
 * checks on substring keys and quantities, the Windows command lines for the label program, and
 * the two routes that write a file and then start that program. The PrintRoutes fixture builds a
 * station in a temporary folder through environment variables, copies the program at
 * BRYL_LABEL_STANDIN_PATH in as bartend, and saves settings that name it. That program writes a
 * "start-<pid>" JSON record into the records folder, holding its argv, its working folder and a
 * copy of the file it was given; started() polls for this record. Each route test then compares
 * the written bytes and the arguments, and each refusal test checks that nothing was written or
 * started.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/launcher.h"
#include "services/labels/bartender_settings.h"
#include "services/labels/print_routes.h"
#include "shell/headless/headless_backend.h"
#include "startup/run.h"
#include "support/test_support.h"

namespace bryl {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::ScopedEnv;
using test::TempDir;
using test::thread_count;
using test::write_file;

// Keys come out bare and sorted bytewise, so uppercase sorts before lowercase ("A1,B1,a1"), and
// ",:QUANTITY:" always ends the header. One "\n" follows the header and none follows the values
// line. With no values the header is just ",:QUANTITY:" and the values line is ",\"12\"". Every
// value is quoted with its inner quotes doubled, so say "hi" becomes "say ""hi""", while commas
// and Thai text pass through inside the quotes.
TEST(LabelDataSource, SortedBareKeysQuotedValuesOneLineFeed) {
  struct Case {
    SubstringValues values;
    std::string quantity;
    std::string bytes;
  };
  const Case cases[] = {
      {{}, "12", ",:QUANTITY:\n,\"12\""},
      {{{"B1", "x"}, {"A1", "y"}}, "12", "A1,B1,:QUANTITY:\n\"y\",\"x\",\"12\""},
      {{{"B1", "b"}, {"a1", "c"}, {"A1", "a"}},
       "3",
       "A1,B1,a1,:QUANTITY:\n\"a\",\"b\",\"c\",\"3\""},
      {{{"A1", "1,2"}, {"B1", "say \"hi\""}, {"C1", "ไทย <&>"}},
       "5",
       "A1,B1,C1,:QUANTITY:\n\"1,2\",\"say \"\"hi\"\"\",\"ไทย <&>\",\"5\""},
  };
  for (const auto& c : cases) EXPECT_EQ(data_source_text(c.values, c.quantity), c.bytes);
}

// Only keys are limited, because a comma, quote or newline in a bare key would shift the columns.
// A key wrapped in colons, such as ":RUNNING_NUMBER:", passes, and a value may hold commas and
// quotes because it is quoted.
TEST(LabelDataSource, RefusesColumnShiftingKeysAndQuantitiesThatPrintNothing) {
  EXPECT_TRUE(check_data_source_input({{":RUNNING_NUMBER:", "00Z9"}, {"A1", "x,\""}}, "1").ok());
  for (const char* key : {"A,1", "A\"1", "A\n1"}) {
    auto refused = check_data_source_input({{key, "v"}}, "1");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().display(), std::string("BarTender Substring \"") + key +
                                             "\" may hold only letters, digits and \"_\"");
  }
  // "0" and "00" are refused like empty, signed and decimal text, each with the same message
  // naming the text that was given.
  for (const char* quantity : {"0", "abc", "", "-1", "2.5", "00"}) {
    auto refused = check_data_source_input({}, quantity);
    ASSERT_FALSE(refused.ok()) << quantity;
    EXPECT_EQ(refused.error().display(),
              std::string("The label quantity must be a whole number of at least 1: ") + quantity);
  }
}

// With no printer (nullopt) the script holds only a FormatSetup naming the format. With a printer
// it becomes a Print job with one NamedSubString per value and a PrintSetup naming the printer.
// The five XML special characters are escaped as entities in the format, the values and the
// printer name, while backslashes and Thai text stay as they are.
TEST(LabelXmlScript, FormatSetupAndPrintScriptsByteForByte) {
  EXPECT_EQ(xml_script_text("C:\\F\\A&B.btw", {}, std::nullopt),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<XMLScript Version=\"2.0\">\n"
            "  <Command Name=\"Print Item Label Command\">\n"
            "    <FormatSetup>\n"
            "      <Format>C:\\F\\A&amp;B.btw</Format>\n"
            "    </FormatSetup>\n"
            "  </Command>\n"
            "</XMLScript>\n");
  EXPECT_EQ(xml_script_text("f.btw", {{"A1", "<x> & 'y' \"z\" ไทย"}}, "Zebra \"ZT410\""),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<XMLScript Version=\"2.0\">\n"
            "  <Command Name=\"Print Item Label Command\">\n"
            "    <Print JobName=\"Print Item Label\">\n"
            "      <Format>f.btw</Format>\n"
            "      <NamedSubString Name=\"A1\">\n"
            "        <Value>&lt;x&gt; &amp; &apos;y&apos; &quot;z&quot; ไทย</Value>\n"
            "      </NamedSubString>\n"
            "      <PrintSetup>\n"
            "        <Printer>Zebra &quot;ZT410&quot;</Printer>\n"
            "        <NumberSerializedLabels>8</NumberSerializedLabels>\n"
            "      </PrintSetup>\n"
            "    </Print>\n"
            "  </Command>\n"
            "</XMLScript>\n");
}

// Forward slashes in the CSV paths become backslashes, and the /F= and /D= values carry their own
// quotes. Across these cases the XML argument is quoted as a whole only when its path holds a
// blank, and passing true adds a separate "/X".
TEST(LabelCommandLine, GoldenWindowsCommandLines) {
  struct Case {
    std::vector<platform::LaunchArgument> arguments;
    std::string line;
  };
  // The program path holds a blank, so every expected line begins with it in quotes.
  const std::string exe = "C:\\Program Files\\Seagull\\bartend.exe";
  const Case cases[] = {
      {csv_print_arguments("C:/Formats/A-23 Digits-Manual.btw",
                           "C:\\Station\\Configuration/bartender_format_23_digit.csv"),
       "\"C:\\Program Files\\Seagull\\bartend.exe\" /F=\"C:\\Formats\\A-23 Digits-Manual.btw\" "
       "/D=\"C:\\Station\\Configuration\\bartender_format_23_digit.csv\""},
      {xml_print_arguments("C:\\Station\\Configuration\\label job.xml", false),
       "\"C:\\Program Files\\Seagull\\bartend.exe\" "
       "\"/XMLScript=C:\\Station\\Configuration\\label job.xml\""},
      {xml_print_arguments("C:\\Station\\job.xml", true),
       "\"C:\\Program Files\\Seagull\\bartend.exe\" /XMLScript=C:\\Station\\job.xml /X"},
      // A quoted argument's trailing backslashes are doubled, or they would escape the quote.
      {xml_print_arguments("C:\\a b\\", false),
       "\"C:\\Program Files\\Seagull\\bartend.exe\" \"/XMLScript=C:\\a b\\\\\""},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::windows_command_line(exe, c.arguments), c.line);
}

// The routes against the label-program stand-in, installed under a folder with a blank.
class PrintRoutes : public ::testing::Test {
 protected:
  TempDir dir_;
  // APPIMAGE points at this file, so its parent "station" is the program folder and config_ is the
  // settings folder beside it.
  fs::path program_ = dir_ / "station" / "bryl";
  fs::path config_ = dir_ / "station" / "Configuration";
  // The copy of Configuration under LOCALAPPDATA; a data source found only there is written there.
  fs::path cache_config_ = dir_ / "appdata" / "BRYL" / "Configuration";
  // Named by BRYL_LABEL_STANDIN_RECORDS, this is where the started program leaves its start
  // records.
  fs::path records_ = dir_ / "started";
  // Placed under "Program Files" so that the program path holds a blank.
  fs::path bartender_ = dir_ / "Program Files" / "bartend";
  fs::path format_ = dir_ / "formats" / "A-23 Digits-Manual.btw";
  fs::path data_source_ = config_ / "bartender_format_23_digit.csv";
  ScopedEnv appimage_{"APPIMAGE", program_.string()};
  ScopedEnv local_{"LOCALAPPDATA", (dir_ / "appdata").string()};
  ScopedEnv pc_{"COMPUTERNAME", std::string("LINE-PC-1")};
  ScopedEnv records_env_{"BRYL_LABEL_STANDIN_RECORDS", records_.string()};
  platform::ProgramLauncher launcher_;
  // Wraps the real launcher in the Launcher callable the routes take, so a test can swap in a
  // counting one.
  Launcher launch_ = [this](const platform::LaunchRequest& r) { return launcher_.launch(r); };

  // The data source starts as "old" so a test can tell whether a route rewrote it. The saved
  // settings name the copied program and the formats folder.
  void SetUp() override {
    write_file(program_, "");
    fs::create_directories(records_);
    fs::create_directories(bartender_.parent_path());
    fs::copy_file(BRYL_LABEL_STANDIN_PATH, bartender_);
    write_file(format_, "format");
    write_file(data_source_, "old");
    ASSERT_TRUE(save_bartender_config({bartender_.string(), format_.parent_path().string()}).ok());
  }

  // A default job prints A1=PN-1 with quantity "12" into the existing data source, which is given
  // by plain name and resolved in the Configuration folder.
  CsvPrintJob job(SubstringValues values = {{"A1", "PN-1"}}) const {
    return {format_.string(), "bartender_format_23_digit.csv", std::move(values), "12"};
  }

  // The one start record the stand-in wrote, waiting a bounded time for it.
  nlohmann::json started() const {
    // Polls up to 500 times at 10 ms, about five seconds, because the route answers without
    // waiting for the program. On timeout it records a failure and returns null JSON, so later
    // checks fail instead of hanging.
    for (int i = 0; i < 500; ++i) {
      for (const auto& entry : fs::directory_iterator(records_)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("start-")) return nlohmann::json::parse(read_file(entry.path()));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the stand-in never recorded a start";
    return nullptr;
  }

  // An empty records folder means no program was started.
  bool nothing_started() const { return fs::is_empty(records_); }

  // The process id of the one start the stand-in recorded.
  pid_t started_pid() const {
    (void)started();
    for (const auto& entry : fs::directory_iterator(records_)) {
      const std::string name = entry.path().filename().string();
      // Drops the six characters of "start-" and lets stoi read the leading digits, so
      // "start-4321" gives 4321.
      if (name.starts_with("start-")) return std::stoi(name.substr(6));
    }
    return 0;
  }
};

TEST_F(PrintRoutes, CsvRouteWritesTheDataSourceAndStartsTheSavedProgram) {
  // The started program stays alive five seconds, so an answer within four shows that the route
  // does not wait for it to end.
  ScopedEnv linger("BRYL_LABEL_STANDIN_LINGER_MS", std::string("5000"));
  const auto before = std::chrono::steady_clock::now();
  auto answer = run_bartender_csv(job({{"B1", "x"}, {"A1", "ไทย \"q\""}}), launch_);
  ASSERT_TRUE(answer.ok()) << answer.error().display();
  // Answered while the program still runs.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(4));
  EXPECT_EQ(*answer, "Print command sent via CSV successfully");
  // A1 sorts before B1, and the quotes inside the Thai value are doubled.
  const std::string bytes = "A1,B1,:QUANTITY:\n\"ไทย \"\"q\"\"\",\"x\",\"12\"";
  EXPECT_EQ(read_file(data_source_), bytes);

  auto record = started();
  auto slashes = [](std::string s) {
    for (char& c : s)
      if (c == '/') c = '\\';
    return s;
  };
  // The quotes and backslashes of the Windows form arrive inside the arguments themselves. The
  // expected paths therefore have their slashes turned into backslashes and are wrapped in quotes.
  EXPECT_EQ(record["argv"],
            nlohmann::json::array({bartender_.string(), "/F=\"" + slashes(format_.string()) + "\"",
                                   "/D=\"" + slashes(data_source_.string()) + "\""}));
  // The program starts in the test's own current folder.
  EXPECT_EQ(record["cwd"], fs::current_path().string());
  // The copy the started program made of the file it was given holds the same bytes, so the data
  // source was fully written when the program started.
  EXPECT_EQ(read_file(record["given"]["copy"].get<std::string>()), bytes);
}

TEST_F(PrintRoutes, ThePagesProgramPathIsNeverStarted) {
  // The command takes no program from the page; only this PC's saved settings count.
  write_file(config_ / "bartender_config.json",
             "{\n  \"BarTender Executable\": \"/bin/true\",\n  \"Folder Label Format\": \"\"\n}");
  auto refused = run_bartender_csv(job(), launch_);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().display(),
            "The BarTender settings were not saved on this PC. Please open Settings -> BarTender, "
            "check them and Save first.");
  // The refusal comes before any write: the data source still reads "old", and no script file
  // appears.
  EXPECT_EQ(read_file(data_source_), "old");
  EXPECT_FALSE(run_bartender_xml({format_.string(), "job.xml", {}, std::nullopt}, launch_).ok());
  EXPECT_FALSE(fs::exists(config_ / "job.xml"));
}

TEST_F(PrintRoutes, CsvRefusalsInTheirOrderWithNothingWrittenOrStarted) {
  int launches = 0;
  // Counts every launch, so the test can show that no refusal reached the launcher.
  Launcher counting = [&](const platform::LaunchRequest& r) {
    ++launches;
    return launcher_.launch(r);
  };
  // Returns the refusal text, or an empty string after a failed expectation if the route
  // unexpectedly succeeds.
  auto refusal = [&](CsvPrintJob j) {
    auto answer = run_bartender_csv(j, counting);
    EXPECT_FALSE(answer.ok());
    return answer.ok() ? std::string() : answer.error().display();
  };
  const std::string missing_exe = (dir_ / "no" / "bartend.exe").string();

  // Executable and format both missing: the executable comes first.
  ASSERT_TRUE(save_bartender_config({missing_exe, ""}).ok());
  CsvPrintJob both = job();
  both.format_path = (dir_ / "no" / "x.btw").string();
  EXPECT_EQ(refusal(both), "Not found folder BarTender : " + missing_exe);
  // A folder in place of the program.
  ASSERT_TRUE(save_bartender_config({bartender_.parent_path().string(), ""}).ok());
  EXPECT_EQ(refusal(job()), "Not found folder BarTender : " + bartender_.parent_path().string());

  ASSERT_TRUE(save_bartender_config({bartender_.string(), ""}).ok());
  EXPECT_EQ(refusal(both), "Not found file : " + both.format_path);
  CsvPrintJob bad_key = job({{"A,1", "x"}});
  // Holds both a bad key and a bad file name; the key message wins.
  bad_key.csv_output_path = "../x.csv";
  EXPECT_EQ(refusal(bad_key),
            "BarTender Substring \"A,1\" may hold only letters, digits and \"_\"");
  CsvPrintJob zero = job();
  zero.quantity = "0";
  EXPECT_EQ(refusal(zero), "The label quantity must be a whole number of at least 1: 0");
  // A parent step, an absolute path, a drive-relative "C:" prefix and ".." alone are each refused
  // before any file is touched.
  for (const char* name : {"../bartender_format_23_digit.csv", "/tmp/x.csv", "C:x.csv", ".."}) {
    CsvPrintJob j = job();
    j.csv_output_path = name;
    EXPECT_EQ(refusal(j),
              std::string("The file name must be a plain name without folder or drive: ") + name);
  }
  CsvPrintJob absent = job();
  // A plain name that does not already exist in Configuration is refused rather than created.
  absent.csv_output_path = "bartender_format_36_digit.csv";
  EXPECT_EQ(refusal(absent),
            "Not found file : " + (config_ / "bartender_format_36_digit.csv").string());
  EXPECT_FALSE(fs::exists(config_ / "bartender_format_36_digit.csv"));

  // None of the refusals wrote the data source or reached the launcher.
  EXPECT_EQ(read_file(data_source_), "old");
  EXPECT_EQ(launches, 0);
  EXPECT_TRUE(nothing_started());
}

TEST_F(PrintRoutes, DataSourceOnlyInTheLocalCacheIsWrittenThere) {
  // After this, the data source exists only in the local copy of Configuration under LOCALAPPDATA.
  fs::remove(data_source_);
  const fs::path cached = cache_config_ / "bartender_format_23_digit.csv";
  write_file(cached, "old");
  ASSERT_TRUE(run_bartender_csv(job(), launch_).ok());
  EXPECT_EQ(read_file(cached), "A1,:QUANTITY:\n\"PN-1\",\"12\"");
  EXPECT_FALSE(fs::exists(data_source_));
  // The /D argument, third in argv, names the file under BRYL\Configuration with backslashes.
  std::string d = started()["argv"][2];
  EXPECT_NE(d.find("BRYL\\Configuration\\bartender_format_23_digit.csv"), std::string::npos) << d;
}

TEST_F(PrintRoutes, FormatMissingAtItsPathPrintsFromTheLocalCopy) {
  // The format's own UNC path does not exist, while a file of the same name sits in
  // BarTender_Format beside the program; /F names that copy.
  const fs::path copy = dir_ / "station" / "BarTender_Format" / "B-27 Digits-Manual.btw";
  write_file(copy, "format");
  CsvPrintJob j = job();
  j.format_path = "\\\\srv\\formats\\B-27 Digits-Manual.btw";
  ASSERT_TRUE(run_bartender_csv(j, launch_).ok());
  std::string f = started()["argv"][1];
  std::string expected = copy.string();
  for (char& c : expected)
    if (c == '/') c = '\\';
  EXPECT_EQ(f, "/F=\"" + expected + "\"");
}

TEST_F(PrintRoutes, XmlRoutesWriteTheScriptInTheSettingsFolder) {
  auto answer = run_bartender_xml(
      {format_.string(), "label job.xml", {{"A1", "a<b&c"}}, "Printer 1"}, launch_);
  ASSERT_TRUE(answer.ok()) << answer.error().display();
  EXPECT_EQ(*answer, "XML Script sent successfully");
  // The script lands in Configuration under the given name, and its text matches xml_script_text
  // with the printer.
  const fs::path script = config_ / "label job.xml";
  const std::string text = read_file(script);
  EXPECT_EQ(text, xml_script_text(format_.string(), {{"A1", "a<b&c"}}, "Printer 1"));
  auto record = started();
  // One argument although the path holds a blank.
  EXPECT_EQ(record["argv"],
            nlohmann::json::array({bartender_.string(), "/XMLScript=" + script.string(), "/X"}));
  EXPECT_EQ(read_file(record["given"]["copy"].get<std::string>()), text);
}

TEST_F(PrintRoutes, XmlRoutesRefuseScriptPathsOutsideTheSettingsFolder) {
  // From Configuration, "../job.xml" would land in the station folder, which stays without it.
  // Backslash sub-folders, drive-relative names and the empty name get the same message.
  for (const char* name : {"../job.xml", "/tmp/job.xml", "sub\\job.xml", "C:job.xml", ""}) {
    auto answer = run_bartender_xml({format_.string(), name, {}, std::nullopt}, launch_);
    ASSERT_FALSE(answer.ok()) << name;
    EXPECT_EQ(answer.error().display(),
              std::string("The file name must be a plain name without folder or drive: ") + name);
  }
  EXPECT_FALSE(fs::exists(dir_ / "station" / "job.xml"));
  EXPECT_TRUE(nothing_started());
}

TEST_F(PrintRoutes, StartFailureIsAnIoErrorAfterTheWrite) {
  // Saved and present, but not a program this system can start.
  write_file(bartender_, "not a program");
  fs::permissions(bartender_, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(save_bartender_config({bartender_.string(), ""}).ok());
  // The script is written before the start is tried, so the IO error from the launch leaves the
  // script in place.
  auto answer = run_bartender_xml({format_.string(), "job.xml", {}, std::nullopt}, launch_);
  ASSERT_FALSE(answer.ok());
  EXPECT_TRUE(answer.error().display().starts_with("IO error: ")) << answer.error().display();
  EXPECT_TRUE(fs::exists(config_ / "job.xml"));
}

TEST_F(PrintRoutes, LauncherStartsInTheGivenFolderAndSaysWhyItCannotStart) {
  const fs::path folder = dir_ / "work folder";
  fs::create_directories(folder);
  // The argument with a blank arrives as one argv entry, and the program runs in the given folder.
  auto launched = launcher_.launch({bartender_.string(), {{"a b", false}}, folder, true});
  ASSERT_TRUE(launched.ok()) << launched.error().display();
  EXPECT_GT(launched->process_id, 0);
  auto record = started();
  EXPECT_EQ(record["cwd"], folder.string());
  EXPECT_EQ(record["argv"], nlohmann::json::array({bartender_.string(), "a b"}));

  // A program that does not exist fails with the system's ENOENT text, os error 2.
  auto missing = launcher_.launch({(dir_ / "none").string(), {}, std::nullopt, true});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().display(), "IO error: No such file or directory (os error 2)");
}

// The thread that collects the label program once it ends belongs to the application: it ends
// with it, while the program it started runs on.
TEST_F(PrintRoutes, TheCollectingThreadEndsWithTheAppWhileTheProgramRunsOn) {
  // The program stays alive for a minute, long past the end of the application's scope.
  ScopedEnv linger("BRYL_LABEL_STANDIN_LINGER_MS", std::string("60000"));
  const std::size_t threads_before = thread_count();
  {
    // The app is built on a headless backend and destroyed at the closing brace; the command
    // reaches it through handle_call, as from the page.
    shell::App app = assemble_app_builder().build(shell::AppContext{},
                                                  std::make_unique<shell::HeadlessBackend>());
    std::promise<CommandAnswer> answered;
    // The page's bartenderPath is empty; the route goes by the saved settings.
    app.handle_call({"run_bartender_csv",
                     nlohmann::ordered_json{{"bartenderPath", ""},
                                            {"formatPath", format_.string()},
                                            {"csvOutputPath", "bartender_format_23_digit.csv"},
                                            {"values", {{"A1", "PN-1"}}},
                                            {"quantity", "12"}},
                     [&answered](CommandAnswer a) { answered.set_value(std::move(a)); }});
    // Blocks until the callback delivers the answer, so the app ends only after the route has
    // answered.
    const CommandAnswer answer = answered.get_future().get();
    ASSERT_TRUE(answer.ok) << answer.value;
  }
  const pid_t pid = started_pid();
  ASSERT_GT(pid, 0);
  // A thread count equal to the one from before shows that the thread collecting the program ended
  // with the app.
  EXPECT_EQ(thread_count(), threads_before) << "a thread outlived the application";
  // Signal 0 only checks that the process exists, so a result of 0 means the program outlived the
  // app.
  EXPECT_EQ(::kill(pid, 0), 0) << "the label program ended with the application";
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

}  // namespace
}  // namespace bryl
