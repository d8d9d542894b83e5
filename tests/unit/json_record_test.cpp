/*
 * Tests the JSON record reader and writer used for settings files and command arguments. Text
 * reads report errors with a line and column, while reads of already parsed values give the same
 * wording without a position. Records can be read from an object form, where unknown keys are
 * skipped, or from a positional array form, and fields with defaults may be left out. Writing
 * keeps keys in record order. A nesting limit bounds both kinds of read.
 */
#include <gtest/gtest.h>

#include <string>

#include "lib/json_record.h"
#include "services/settings/settings_records.h"
#include "services/update/remote_version.h"

namespace bryl {
namespace {

// Returns the failure message, or an empty string when the text was read successfully, so an empty
// result means success.
template <class T>
std::string read_error(std::string_view text) {
  auto r = read_record_text<T>(text);
  if (auto* e = std::get_if<ReadFailure>(&r)) return e->message;
  return "";
}

// Same as `read_error`, but for a value that is already parsed, whose errors carry no position.
template <class T>
std::string argument_error(const nlohmann::ordered_json& value) {
  auto r = read_argument_value<T>(value);
  if (auto* e = std::get_if<ReadFailure>(&r)) return e->message;
  return "";
}

TEST(JsonRecordFile, ReadsTheObjectFormAndSkipsUnknownKeys) {
  // The `timeout` key is not a field of the record and is skipped rather than refused.
  auto r = read_record_text<DbConnectionDetail>(
      R"({"server":"db1","port":1433,"user":"sa","pass":"x","database":"BRYL","timeout":5})");
  ASSERT_TRUE(std::holds_alternative<DbConnectionDetail>(r));
  EXPECT_EQ(std::get<0>(r), (DbConnectionDetail{"db1", 1433, "sa", "x", "BRYL"}));
}

// The column points at the last character consumed. For port 70000 the number fills columns 22 to
// 26 of `{"server":"a","port":70000`, giving column 26. A missing field is reported at the closing
// brace (column 45), and empty input is reported at column 0.
TEST(JsonRecordFile, ErrorTextsOfDbJson) {
  struct Row {
    const char* text;
    const char* error;
  };
  // Some cases in this table show the reader's rules rather than particular values. A byte order
  // mark is refused, and a trailing comma is an error. Extra elements in the positional form are
  // reported as trailing characters at the extra element (column 26), whereas the argument reader
  // reports them as a length error.
  const Row rows[] = {
      {R"({"server":"a","port":70000,"user":"u","pass":"p","database":"d"})",
       "invalid value: integer `70000`, expected u16 at line 1 column 26"},
      {R"({"server":"a","port":-1,"user":"u","pass":"p","database":"d"})",
       "invalid value: integer `-1`, expected u16 at line 1 column 23"},
      {R"({"server":"a","port":1433.5,"user":"u","pass":"p","database":"d"})",
       "invalid type: floating point `1433.5`, expected u16 at line 1 column 27"},
      {R"({"server":"a","port":"1433","user":"u","pass":"p","database":"d"})",
       "invalid type: string \"1433\", expected u16 at line 1 column 27"},
      {R"({"server":"a","port":1,"user":"u","pass":"p"})",
       "missing field `database` at line 1 column 45"},
      {R"({"port":1,"pass":"p"})", "missing field `server` at line 1 column 21"},
      {R"({"server":"a","server":"b"})", "duplicate field `server` at line 1 column 22"},
      {"{\"server\":\"a\",\"port\":1,\"user\":\"u\",\"pass\":\"p\",\"database\":\"d\"}\n{}",
       "trailing characters at line 2 column 1"},
      {R"({"server":null})", "invalid type: null, expected a string at line 1 column 14"},
      {R"({"server":true})", "invalid type: boolean `true`, expected a string at line 1 column 14"},
      {R"({"server":[1]})", "invalid type: sequence, expected a string at line 1 column 13"},
      {R"({"server":{}})", "invalid type: map, expected a string at line 1 column 12"},
      {R"(["a",1433])",
       "invalid length 2, expected struct DbConnectionDetail with 5 elements at line 1 column 10"},
      {R"(["a",1,"u","p","d","extra"])", "trailing characters at line 1 column 26"},
      {R"("db")",
       "invalid type: string \"db\", expected struct DbConnectionDetail at line 1 column 4"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   \n ", "EOF while parsing a value at line 2 column 1"},
      {R"({"server":"a")", "EOF while parsing an object at line 1 column 13"},
      {R"(["a",)", "EOF while parsing a value at line 1 column 5"},
      {R"({"server":"a",})", "trailing comma at line 1 column 15"},
      {R"(["a",1,"u","p","d",])", "trailing comma at line 1 column 20"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(read_error<DbConnectionDetail>(row.text), row.error) << row.text;
  }
}

TEST(JsonRecordFile, PositionalFormAndDefaults) {
  // In the positional form, the elements fill the fields in declaration order, so the fifth
  // element becomes `database`.
  auto db = read_record_text<DbConnectionDetail>(R"(["s", 1433, "u", "p", "BRYL"])");
  ASSERT_TRUE(std::holds_alternative<DbConnectionDetail>(db));
  EXPECT_EQ(std::get<0>(db).database, "BRYL");

  // An empty object, an empty array and surrounding whitespace all give the defaults: an empty
  // path and mode "auto".
  for (const char* text : {"{}", "[]", " \t\r\n{} \n"}) {
    auto r = read_record_text<RecordsPathConfig>(text);
    ASSERT_TRUE(std::holds_alternative<RecordsPathConfig>(r)) << text;
    EXPECT_EQ(std::get<0>(r), (RecordsPathConfig{"", "auto"}));
  }
  // A short array fills the leading fields and leaves the rest at their defaults.
  auto only_path = read_record_text<RecordsPathConfig>(R"(["\\\\srv\\share"])");
  EXPECT_EQ(std::get<0>(only_path), (RecordsPathConfig{"\\\\srv\\share", "auto"}));
  // A default applies only when a key is absent; an explicit null for `mode` is a type error.
  EXPECT_EQ(read_error<RecordsPathConfig>(R"({"mode":null})"),
            "invalid type: null, expected a string at line 1 column 12");
}

TEST(JsonRecordFile, LabelPrintingAndVersionRecords) {
  // In the legacy record, a missing executable key defaults to an empty string.
  auto legacy = read_record_text<BartenderConfigFileLegacy>(R"({"Output Path Format":"C:\\out"})");
  ASSERT_TRUE(std::holds_alternative<BartenderConfigFileLegacy>(legacy));
  EXPECT_EQ(std::get<0>(legacy).bartender_executable, "");
  EXPECT_EQ(read_error<BartenderConfigFileLegacy>(R"({"BarTender Executable":5})"),
            "invalid type: integer `5`, expected a string at line 1 column 25");

  // A null `url` reads as an empty optional, while `version` is required.
  auto version = read_record_text<RemoteVersionInfo>(R"({"version":"0.3.4","url":null})");
  ASSERT_TRUE(std::holds_alternative<RemoteVersionInfo>(version));
  EXPECT_FALSE(std::get<0>(version).url.has_value());
  EXPECT_EQ(read_error<RemoteVersionInfo>(R"({"url":"x"})"),
            "missing field `version` at line 1 column 11");
  // An empty array fails against the three elements the positional form of this record expects.
  EXPECT_EQ(
      read_error<RemoteVersionInfo>(R"([])"),
      "invalid length 0, expected struct RemoteVersionInfo with 3 elements at line 1 column 2");
}

// The argument reader keeps the same messages as the text reader and leaves off the "at line …
// column …" suffix.
TEST(JsonRecordArgument, SameRulesWithoutPosition) {
  using nlohmann::ordered_json;
  EXPECT_EQ(argument_error<BartenderConfig>(ordered_json::parse(R"({"BarTender Executable":"b"})")),
            "missing field `Folder Label Format`");
  EXPECT_EQ(argument_error<MapShareRequest>(ordered_json::object()), "missing field `url`");
  EXPECT_EQ(
      argument_error<MapShareRequest>(ordered_json::parse(R"({"url":"smb://a","username":null})")),
      "invalid type: null, expected a string");
  // Unlike the text reader, extra positional elements give a length error here.
  EXPECT_EQ(argument_error<DbConnectionDetail>(ordered_json::parse(R"(["a",1,"u","p","d","x"])")),
            "invalid length 6, expected fewer elements in array");
  // Integer narrowing is checked at both ends of the u16 range (0 to 65535), and floats are
  // refused even when they look whole.
  EXPECT_EQ(argument_error<std::uint16_t>(ordered_json(70000)),
            "invalid value: integer `70000`, expected u16");
  EXPECT_EQ(argument_error<std::uint16_t>(ordered_json(-1)),
            "invalid value: integer `-1`, expected u16");
  EXPECT_EQ(argument_error<std::uint16_t>(ordered_json(1.5)),
            "invalid type: floating point `1.5`, expected u16");
  EXPECT_EQ(argument_error<std::string>(ordered_json(5)),
            "invalid type: integer `5`, expected a string");
}

TEST(JsonRecordWrite, PrettyFormWithKeysInRecordOrder) {
  DbConnectionDetail d{"srv", 1433, "sa", "enc:v1:x", "BRYL"};
  // Pretty output uses a two-space indent, keeps fields in declaration order and has no trailing
  // newline.
  EXPECT_EQ(encode_value(d).dump(2),
            "{\n  \"server\": \"srv\",\n  \"port\": 1433,\n  \"user\": \"sa\",\n"
            "  \"pass\": \"enc:v1:x\",\n  \"database\": \"BRYL\"\n}");
  // Non-ASCII text is written as-is rather than escaped, and backslashes are doubled.
  EXPECT_EQ(encode_value(BartenderConfig{"C:\\bt.exe", "ฉลาก"}).dump(),
            R"({"BarTender Executable":"C:\\bt.exe","Folder Label Format":"ฉลาก"})");
  EXPECT_EQ(nlohmann::ordered_json::object().dump(2), "{}");
  EXPECT_EQ(nlohmann::ordered_json::array().dump(2), "[]");
}

TEST(JsonRecordHostileInput, NoCrashNoHang) {
  // 128 nested arrays are within the limit, so the read gets as far as the type error. One more
  // level fails at the column of the 129th bracket.
  const std::string deep_ok = std::string(128, '[') + std::string(128, ']');
  const std::string too_deep = std::string(129, '[') + std::string(129, ']');
  const std::string very_deep(1'000'000, '[');
  EXPECT_EQ(read_error<DbConnectionDetail>(deep_ok).rfind("invalid type: sequence", 0), 0u);
  EXPECT_EQ(read_error<DbConnectionDetail>(too_deep),
            "recursion limit exceeded at line 1 column 129");
  // A million open brackets stop at the same column, so the reader gives up at the limit without
  // reading the rest of the input.
  EXPECT_EQ(read_error<DbConnectionDetail>(very_deep),
            "recursion limit exceeded at line 1 column 129");

  // Each entry must produce some error text. Because these are C strings, the entry containing
  // `\x00` ends at that byte, so the reader sees an object cut off after its first value.
  const char* hostile[] = {
      R"({"port":1e400})",
      R"({"port":123456789012345678901234567890})",
      "{\"server\":\"\xff\xfe\"}",
      "{\"server\":\"a\x01\"}",
      R"({"server":"\ud800"})",
      R"({"server":"\x"})",
      "{\"server\":\"a\"\x00}",
      "nul",
      "-",
      "{\"a\" 1}",
      "[1 2]",
  };
  for (const char* text : hostile) {
    EXPECT_FALSE(read_error<DbConnectionDetail>(text).empty()) << text;
  }

  nlohmann::ordered_json nested = nlohmann::ordered_json::array();
  // Builds 201 levels of nesting as values, which checks that the argument reader enforces the
  // depth limit too.
  for (int i = 0; i < 200; ++i) nested = nlohmann::ordered_json::array({nested});
  EXPECT_EQ(argument_error<DbConnectionDetail>(nested), "recursion limit exceeded");
}

}  // namespace
}  // namespace bryl
