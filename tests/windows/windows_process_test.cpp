// Starting programs with CreateProcessW: the command line a started program receives, and the
// process facts of the platform layer.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/process.h"
#include "platform/program_path.h"
#include "platform/windows/create_process.h"
#include "support/test_support.h"

namespace bryl {
namespace {

namespace fs = std::filesystem;

// Holds what one run of the recorder left behind: its exit code and the lines of the file it
// wrote.
struct Recorded {
  DWORD exit_code = 0;
  std::vector<std::string> lines;  // the raw command line, then each argument
};

// Builds argv with the program path first and the given arguments after it. command_line_of joins
// them into one line, and the program starts with no window. BRYL_RECORD_TO is set before the
// start so the child inherits it. If the start fails, the result has no lines, and the EXPECT has
// already reported the failure.
Recorded run_recorder(const test::TempDir& dir, const std::vector<std::wstring>& arguments) {
  const fs::path record = dir / "recorded.txt";
  test::ScopedEnv to("BRYL_RECORD_TO", record.string());
  platform::ProcessStart start;
  start.application = BRYL_RECORD_COMMAND_LINE_PATH;
  std::vector<std::wstring> argv{start.application.wstring()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  start.command_line = platform::command_line_of(argv);
  start.creation_flags = CREATE_NO_WINDOW;
  auto process = platform::create_process(start);
  EXPECT_TRUE(process.ok()) << process.error().display();
  Recorded out;
  if (!process.ok()) return out;
  // The wait comes before the read, so the recorder has finished writing its file.
  out.exit_code = process.value().wait();
  std::istringstream in(test::read_file(record));
  for (std::string line; std::getline(in, line);) out.lines.push_back(line);
  return out;
}

TEST(CreateProcess, TheProgramGetsEachArgumentBackAsGiven) {
  test::TempDir dir;
  // The arguments cover a blank, an empty argument, an inner quote, a trailing backslash after a
  // blank (it must be doubled once the argument is quoted), doubled backslashes with no quote
  // after them (kept as they are), a tab, and non-ASCII text.
  const std::vector<std::wstring> arguments{L"plain",
                                            L"with blank",
                                            L"",
                                            L"quote\"inside",
                                            L"C:\\folder with blank\\",
                                            L"back\\\\slashes",
                                            L"/F=C:\\Labels\\label.btw",
                                            L"tab\there",
                                            L"\u0e44\u0e17\u0e22"};
  const Recorded got = run_recorder(dir, arguments);
  EXPECT_EQ(got.exit_code, 7u);
  ASSERT_EQ(got.lines.size(), arguments.size() + 1);
  // The non-ASCII argument has to come back as the UTF-8 bytes of the same characters.
  const std::vector<std::string> expected{"plain",
                                          "with blank",
                                          "",
                                          "quote\"inside",
                                          "C:\\folder with blank\\",
                                          "back\\\\slashes",
                                          "/F=C:\\Labels\\label.btw",
                                          "tab\there",
                                          "\xe0\xb9\x84\xe0\xb8\x97\xe0\xb8\xa2"};
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(got.lines[i + 1], expected[i]);
  // The raw line: plain words as they are, the rest quoted with the runtime's escapes.
  EXPECT_NE(got.lines[0].find(" plain \"with blank\" \"\" \"quote\\\"inside\" "
                              "\"C:\\folder with blank\\\\\" back\\\\slashes "),
            std::string::npos)
      << got.lines[0];
}

// The folder does not exist, so CreateProcessW fails with the system's path-not-found code 3, and
// that number has to appear in the error text.
TEST(CreateProcess, AMissingProgramFailsWithTheSystemText) {
  platform::ProcessStart start;
  start.application = "C:\\no\\such\\program.exe";
  start.command_line = L"program.exe";
  auto started = platform::create_process(start);
  ASSERT_FALSE(started.ok());
  EXPECT_NE(started.error().display().find("(os error 3)"), std::string::npos)
      << started.error().display();
}

// cmd runs more, which copies its standard input to its output, and then exits with 3. The test
// checks that input is fed, output is collected and the exit code is returned; /d skips cmd's
// AutoRun commands.
TEST(WindowsProcess, RunProgramFeedsInputAndCollectsOutput) {
  const auto cmd = platform::find_program("cmd");
  ASSERT_TRUE(cmd.has_value());
  auto ran = platform::run_program({cmd->string(), "/d", "/c", "more & exit /b 3"}, "a\r\nxyz\r\n");
  ASSERT_TRUE(ran.ok()) << ran.error().display();
  EXPECT_EQ(ran.value().exit_code, 3);
  EXPECT_NE(ran.value().output.find("a\r\nxyz"), std::string::npos) << ran.value().output;
}

// The current process must count as running and the high id must not. An environment value with
// non-ASCII bytes must come back byte for byte, and once it is unset the answer is nullopt, not an
// empty string.
TEST(WindowsProcess, ProcessAndProgramFacts) {
  EXPECT_TRUE(platform::process_is_running(platform::current_process_id()));
  EXPECT_FALSE(platform::process_is_running(0x7ffffff0));
  auto exe = platform::current_executable();
  ASSERT_TRUE(exe.ok());
  EXPECT_EQ(exe.value().extension(), ".exe");
  EXPECT_TRUE(fs::exists(exe.value()));
  test::ScopedEnv set("BRYL_TEST_VALUE", "\xe0\xb9\x84 x");
  EXPECT_EQ(platform::env_bytes("BRYL_TEST_VALUE"), "\xe0\xb9\x84 x");
  test::ScopedEnv unset("BRYL_TEST_VALUE", std::nullopt);
  EXPECT_EQ(platform::env_bytes("BRYL_TEST_VALUE"), std::nullopt);
}

}  // namespace
}  // namespace bryl
