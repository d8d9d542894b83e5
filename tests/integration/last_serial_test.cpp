// The last serial number of a part: from the database, from the record files of the last 30 days
// read bottom-up, and a batch prepared offline whose serials the database does not know yet.
#include <gtest/gtest.h>

#include "integration/db_app_fixture.h"
#include "services/records/records_location.h"
#include "services/steps/last_serial.h"

namespace bryl {
namespace {

using nlohmann::ordered_json;

struct FileRow {
  std::string part;
  std::string end_serial;
  std::string flag = "db-on";
};

class LastSerial : public test::DbAppTest<LastSerial> {
 protected:
  void SetUp() override {
    DbAppTest::SetUp();
    sql_ok("DELETE FROM [BRYL].[dbo].[tb_operation_data]");
  }
  static RecordDate days_ago(int days) {
    return RecordDate{std::chrono::sys_days(today_local()) - std::chrono::days(days)};
  }
  // A day's operation record file beside the program, cells in spreadsheet text form.
  void write_day(const RecordDate& date, const std::vector<FileRow>& rows,
                 const std::string& suffix = "") {
    std::string text = "Part Number, End Serial no. ,Batch Number,Flag\n";
    for (const auto& r : rows) {
      auto wrap = [](const std::string& v) {
        return v.empty() ? std::string() : "\"=\"\"" + v + "\"\"\"";
      };
      text += wrap(r.part) + "," + wrap(r.end_serial) + ",B," + wrap(r.flag) + "\n";
    }
    const std::string name = "Record_" + format_record_date(date, '_') + suffix + ".csv";
    test::write_file(
        place_.path() / "BRYL_Records" / format_record_date(date, '-').substr(0, 7) / name, text);
  }
  void add_db_row(const std::string& part, std::optional<std::string> serial,
                  std::optional<std::string> prepared) {
    SqlParams params = {part, serial ? SqlParam(*serial) : SqlParam(SqlNullText{}),
                        prepared ? SqlParam(*prepared) : SqlParam(SqlNullText{})};
    sql_ok(
        "INSERT INTO [BRYL].[dbo].[tb_operation_data] ([Part Number], [End Serial no.], [Prepare "
        "2D "
        "Date]) VALUES (@P1, @P2, @P3)",
        std::move(params));
  }
  ordered_json resolve(const std::string& part) {
    auto answer = call("resolve_last_sn_0390", {{"partNumber", part}});
    EXPECT_TRUE(answer.ok) << answer.value;
    return answer.value;
  }
  static ordered_json result(bool found, const std::string& serial, const std::string& source) {
    return {{"found", found}, {"last_sn", serial}, {"source", source}};
  }
};

TEST_F(LastSerial, FromTheDatabase) {
  connect();
  EXPECT_EQ(resolve("NEVER").dump(), result(true, "0000", "database").dump());

  add_db_row("P-ORDER", "0100", "2025-01-01 08:00:00");
  add_db_row("P-ORDER", "0200", "2025-01-02 08:00:00");
  add_db_row("P-ORDER", "0900", std::nullopt);             // newer id, no date
  add_db_row("P-ORDER", "0800", "1900-01-01 00:00:00");    // no date either
  add_db_row("P-ORDER", " 0300 ", "2025-01-02 08:00:00");  // same date, higher id
  EXPECT_EQ(resolve("P-ORDER").dump(), result(true, "0300", "database").dump());

  add_db_row("P-BLANK", "0042", "2025-01-01 08:00:00");
  add_db_row("P-BLANK", "  ", "2025-01-03 08:00:00");
  EXPECT_EQ(resolve("P-BLANK").dump(), result(true, "0000", "database").dump());

  auto rows = call("get_last_sn_operation_from_db_0390", {{"partNumber", "P-ORDER"}});
  EXPECT_EQ(rows.value.dump(), R"([{"Last Serial no.":"0300"}])");
  rows = call("get_last_sn_operation_from_db_0390", {{"partNumber", "NEVER"}});
  EXPECT_EQ(rows.value.dump(), R"([{"Last Serial no.":"0000"}])");
  EXPECT_TRUE(place_.log_messages().empty());
}

TEST_F(LastSerial, FromTheRecordFilesBottomUp) {
  // No connection: the files alone, nothing logged.
  write_day(days_ago(0), {{"P-1", "0010"}, {"P-2", "0500"}, {"P-1", "0020"}, {"P-2", ""}});
  write_day(days_ago(1), {{"P-2", "0042"}, {"P-3", "0077"}});
  write_day(days_ago(29), {{"P-29", "0029"}});
  write_day(days_ago(30), {{"P-30", "0030"}});
  write_day(days_ago(3), {{"P-PC", "0001"}});
  write_day(days_ago(3), {{"P-PC", "0002"}}, "__PC01");

  EXPECT_EQ(resolve("P-1").dump(), result(true, "0020", "csv").dump());
  // Today's bottom row of P-2 has no serial: that ends today's file, yesterday's answers.
  EXPECT_EQ(resolve("P-2").dump(), result(true, "0042", "csv").dump());
  EXPECT_EQ(resolve("P-29").dump(), result(true, "0029", "csv").dump());
  EXPECT_EQ(resolve("P-30").dump(), result(false, "", "none").dump());
  EXPECT_EQ(resolve("p-1").dump(), result(false, "", "none").dump()) << "compared byte for byte";
  // Files of one day in name order: the plain file before the PC-suffixed one.
  EXPECT_EQ(resolve("P-PC")["last_sn"], "0001");
  EXPECT_EQ(text_of("get_last_sn_operation_from_file_0390", {{"partNumber", "P-3"}}), "0077");
  EXPECT_EQ(text_of("get_last_sn_operation_from_file_0390", {{"partNumber", "P-30"}}), "");
  EXPECT_TRUE(place_.log_messages().empty());

  // A row one cell short is passed over; an unreadable file is skipped.
  test::write_file(place_.path() / "BRYL_Records" /
                       format_record_date(days_ago(0), '-').substr(0, 7) /
                       ("Record_" + format_record_date(days_ago(0), '_') + "__ZZ.csv"),
                   "Part Number,End Serial no.\nP-3\n");
  EXPECT_EQ(find_last_serial_in_records("P-3", today_local()), std::optional<std::string>("0077"));
}

TEST_F(LastSerial, AFailingStatementIsLoggedAndTheFilesAnswer) {
  connect();
  write_day(days_ago(2), {{"P-LOG", "00AB"}});
  standin_->control("set drop-statements 1");
  EXPECT_EQ(resolve("P-LOG").dump(), result(true, "00AB", "csv").dump());
  const auto log = place_.log_messages();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("0390 last SN from DB failed: Database error: ", 0), 0u) << log[0];
}

TEST_F(LastSerial, ABatchPreparedOfflineKeepsItsSerials) {
  connect();
  add_db_row("P-OFF", "0100", "2025-01-01 08:00:00");
  // Yesterday, online and pushed: not newer; today, offline: the database has not seen it.
  write_day(days_ago(1), {{"P-OFF", "0090"}});
  EXPECT_EQ(resolve("P-OFF").dump(), result(true, "0100", "database").dump());
  write_day(days_ago(0), {{"P-OFF", "0150", "db-off"}, {"P-OFF", "0140"}});
  EXPECT_EQ(resolve("P-OFF").dump(), result(true, "0150", "csv").dump());
  // Once the database holds a serial further on, it wins again.
  add_db_row("P-OFF", "0200", "2025-01-02 08:00:00");
  EXPECT_EQ(resolve("P-OFF").dump(), result(true, "0200", "database").dump());

  EXPECT_TRUE(serial_after("0010", "000Z"));
  EXPECT_TRUE(serial_after("A000", "9ZZZ"));
  EXPECT_FALSE(serial_after("0010", "0010"));
}

}  // namespace
}  // namespace bryl
