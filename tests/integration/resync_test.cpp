#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <map>
#include <thread>

#include "integration/db_fixture.h"
#include "services/db/db_connect.h"
#include "services/db/db_watchdog.h"
#include "services/db/sql_query.h"
#include "services/records/operation_record_columns.h"
#include "services/records/record_files.h"
#include "services/settings/db_config.h"
#include "services/sync/sync.h"
#include "services/sync/sync_barcodes.h"
#include "services/sync/sync_operations.h"
#include "shell/headless/headless_backend.h"
#include "startup/run.h"

namespace bryl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::ordered_json;
using record_csv::excel_text;
using record_csv::Row;
using test::run_sync;

using Cells = std::map<std::string, std::string>;
// Expected database values; nullopt stands for NULL.
using DbCells = std::map<std::string, std::optional<std::string>>;

// Flag cells in spreadsheet text form, as the step commands write them; the plain forms "db-off"
// and "db-on" are used beside them to show that the push accepts both.
const std::string kOffXl = "=\"db-off\"";
const std::string kOnXl = "=\"db-on\"";

// Formats the local time `ago` hours before now as "YYYY-MM-DD HH:MM:SS". The push decides between
// update and insert from a row's age, so the tests pass 1h, 20h, 72h and 96h to put rows at
// different ages relative to the real clock. localtime_r fills a local tm instead of sharing the
// static one that localtime uses.
std::string local_time(std::chrono::hours ago) {
  std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - ago);
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

// The full operation header, in the order given by operation_record_columns; it is the default
// header of every case.
Row full_header() {
  const auto& names = operation_record_columns();
  return Row(names.begin(), names.end());
}

// A row in the form the step commands write: values in spreadsheet text form, the Flag as given.
Row operation_row(const Row& header, const Cells& values, const std::string& flag_cell) {
  // Cells with no entry in `values` stay empty strings, which the push reads as empty cells.
  Row row(header.size());
  for (std::size_t i = 0; i < header.size(); ++i) {
    // The Flag cell is written as given and not wrapped, so a case can supply either kOffXl or
    // plain "db-off".
    if (header[i] == "Flag") {
      row[i] = flag_cell;
    } else if (auto v = values.find(header[i]); v != values.end()) {
      row[i] = excel_text(v->second);
    }
  }
  return row;
}

// Six cells in the order of barcode_record_header (batch, code, Matrix ID, scan time, result,
// Flag). The Matrix ID defaults to "-", and the push replaces it with the batch's ID or "Not
// Found".
Row barcode(const std::string& batch, const std::string& code, const std::string& flag,
            const std::string& matrix = "-") {
  return {batch, code, matrix, "2026-12-15 08:00:00", "PASS", flag};
}

class Resync : public test::SharedStandInTest<Resync> {
 protected:
  void SetUp() override {
    SharedStandInTest::SetUp();
    if (HasFatalFailure()) return;
    test_link_ = open();
    ASSERT_TRUE(test_link_);
    // Both tables are emptied so that row counts and insert order only see what this test writes.
    ASSERT_TRUE(sql("DELETE FROM [BRYL].[dbo].[tb_operation_data]").ok());
    ASSERT_TRUE(sql("DELETE FROM [BRYL].[dbo].[tb_barcode]").ok());
    db_.client->connection = open();
  }

  std::unique_ptr<SqlConnection> open() {
    auto opened =
        run_sync(runtime_, connect_db(test::standin_detail(standin_->port()),
                                      runtime_.blocking_pool(), test::test_link_options()));
    EXPECT_TRUE(opened.ok()) << opened.error().display();
    return opened.ok() ? std::move(opened).value() : nullptr;
  }

  // On the test's own connection, beside the one the station holds.
  Result<JsonRows> sql(std::string statement, SqlParams params = {}) {
    return run_sync(runtime_,
                    query_json_rows(*test_link_, std::move(statement), std::move(params)));
  }

  // An operation row of the database; the ID as text.
  std::string seed_operation(const std::string& batch, const std::string& prepared,
                             const Cells& values = {}) {
    // The column list and the parameters grow in the same iteration over `values`, so they stay
    // aligned even though std::map orders the names alphabetically. Example: one extra value gives
    // three columns and placeholder_list(3).
    std::string columns = "[Batch Number], [Prepare 2D Date]";
    SqlParams params = {batch, prepared};
    for (const auto& [name, value] : values) {
      columns += ", [" + name + "]";
      params.emplace_back(value);
    }
    // OUTPUT INSERTED.[ID] returns the new row's ID as a result row, which is how the barcode
    // cases learn the ID they expect in Matrix ID.
    const std::string statement = "INSERT INTO [BRYL].[dbo].[tb_operation_data] (" + columns +
                                  ") OUTPUT INSERTED.[ID] VALUES (" +
                                  placeholder_list(params.size()) + ")";
    auto rows = sql(statement, std::move(params));
    EXPECT_TRUE(rows.ok()) << rows.error().display();
    // Returns "" on failure; the failed expectation above already marks the test.
    return rows.ok() ? rows->front()["ID"].get<std::string>() : "";
  }

  JsonRows operation_rows(const std::string& batch) {
    // Ordered by ID, so back() is the newest row of the batch and the cases compare their expected
    // cells against it.
    auto rows = sql(
        "SELECT * FROM [BRYL].[dbo].[tb_operation_data] WHERE [Batch Number] = @P1 ORDER BY [ID]",
        {batch});
    EXPECT_TRUE(rows.ok()) << rows.error().display();
    return rows.ok() ? rows.value() : JsonRows{};
  }

  // "batch|code|matrix" of every tb_barcode row, in insert order.
  std::vector<std::string> barcode_rows() {
    // Ordered by [Id], so the result shows both which rows were inserted and the order the push
    // sent them in.
    auto rows =
        sql("SELECT [Batch no.], [2D Barcode], [Matrix ID] FROM [BRYL].[dbo].[tb_barcode] ORDER BY "
            "[Id]");
    EXPECT_TRUE(rows.ok()) << rows.error().display();
    std::vector<std::string> out;
    for (const auto& r : rows.ok() ? rows.value() : JsonRows{}) {
      out.push_back(r["Batch no."].get<std::string>() + "|" + r["2D Barcode"].get<std::string>() +
                    "|" + r["Matrix ID"].get<std::string>());
    }
    return out;
  }

  // The fixed month folder under the program place is where the tests put files for the pushes to
  // find; both helpers take another file name when a case needs one.
  fs::path operation_file(const std::string& name = "Record_2026_12_15.csv") {
    return place_.path() / "BRYL_Records" / "2026-12" / name;
  }
  fs::path barcode_file(const std::string& name = "Record_2026_12_15.csv") {
    return place_.path() / "BRYL_Barcode_Records" / "2026-12" / name;
  }
  void write_rows(const fs::path& path, const Row& header, const std::vector<Row>& rows) {
    // The month folder has to exist before append_to_record_file writes the header and the rows.
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(append_to_record_file(path, header, rows).ok());
  }
  record_csv::Table read_table(const fs::path& path) {
    auto table = read_record_file(path);
    EXPECT_TRUE(table.ok()) << table.error().display();
    return table.ok() ? table.value() : record_csv::Table{};
  }

  // Runs the push to completion on the test runtime. The hook is called with the count of rows
  // pushed so far, and a successful run yields "success".
  Result<std::string> push_operations(BeforePush hook = {}) {
    return run_sync(runtime_, save_data_after_db_down(db_, std::move(hook)));
  }
  Result<std::string> push_barcodes(BeforePush hook = {}) {
    return run_sync(runtime_, save_data_barcode_after_db_down(db_, std::move(hook)));
  }
  // After the stand-in closed the station's connection.
  void reconnect() { db_.client->connection = open(); }

  // The table-driven tests reuse one fixture across cases, so each case empties both tables and
  // removes both record trees.
  void clear_case() {
    ASSERT_TRUE(sql("DELETE FROM [BRYL].[dbo].[tb_operation_data]").ok());
    ASSERT_TRUE(sql("DELETE FROM [BRYL].[dbo].[tb_barcode]").ok());
    fs::remove_all(place_.path() / "BRYL_Records");
    fs::remove_all(place_.path() / "BRYL_Barcode_Records");
  }

  std::size_t log_count_starting(const std::string& prefix) {
    std::size_t n = 0;
    // rfind(prefix, 0) == 0 is true only when the message starts with prefix, and the bool adds 0
    // or 1.
    for (const auto& m : place_.log_messages()) n += m.rfind(prefix, 0) == 0;
    return n;
  }

  test::ProgramPlace place_;
  Runtime runtime_;
  std::unique_ptr<SqlConnection> test_link_;
  DbState db_;
};

// Each case seeds at most one database row for batch B1, writes a record file, pushes it, then
// checks the rows of B1 and that only the Flag cells of the file changed.
TEST_F(Resync, OperationRowRules) {
  const std::string recent = local_time(1h);
  const std::string yesterday = local_time(20h);
  const std::string days_ago = local_time(72h);
  const std::string t1 = "2026-12-15 08:10:00";
  const std::string t2 = "2026-12-15 09:20:00";
  // A partial header with ID, Note and Created_At; Note is the case's foreign column, one the push
  // is expected to leave out.
  const Row own_header = {"ID",   "Batch Number",         "Prepare 2D Date",
                          "Note", "Oven Time Out Record", "Created_At",
                          "Flag"};
  struct FileRow {
    Cells values;
    std::string flag;
  };
  struct Case {
    const char* name;
    std::vector<FileRow> rows;
    // When set, B1 is seeded before the push with this Prepare 2D Date and these extra columns.
    std::optional<std::pair<std::string, Cells>> db_row;  // prepared, values
    std::size_t db_rows;                                  // rows of B1 afterwards
    DbCells db_last;                                      // in the newest row of B1
    std::vector<std::string> flags_after;
    Row header = full_header();
  };
  // The rules the push is expected to keep: Prepare 2D Date an hour ago or with no database row
  // gives an insert; 20h ago updates the existing row; 72h ago inserts a second row. An empty cell
  // keeps the database value on update and is NULL on insert. A Created_At older than the Prepare
  // date counts as a revise that overwrites the database row, even to NULL. Two rows of one batch
  // give one insert and then an update.
  const std::vector<Case> cases = {
      {"db-off in spreadsheet form is inserted",
       {{{{"Batch Number", "B1"}, {"Prepare 2D Date", recent}, {"Oven Time Out Record", t1}},
         kOffXl}},
       std::nullopt,
       1,
       {{"Oven Time Out Record", t1}},
       {"db-on"}},
      {"plain db-off is inserted",
       {{{{"Batch Number", "B1"}, {"Prepare 2D Date", recent}, {"Oven Time Out Record", t1}},
         "db-off"}},
       std::nullopt,
       1,
       {{"Oven Time Out Record", t1}},
       {"db-on"}},
      {"db-on is not pushed",
       {{{{"Batch Number", "B1"}, {"Prepare 2D Date", recent}}, kOnXl}},
       std::nullopt,
       0,
       {},
       {kOnXl}},
      {"prepared yesterday: the update sets the later steps' times and operators",
       {{{{"Batch Number", "B1"},
          {"Prepare 2D Date", yesterday},
          {"Oven Time Out Record", t1},
          {"Oven Time Out Record By", "op-oven"},
          {"EXP_TIME_Last 2DSCAN By", "op-scan"},
          {"MBB Packing Time Record By", "op-mbb"}},
         kOffXl}},
       std::pair{yesterday,
                 Cells{{"Oven Time Out Record By", "op-db"}, {"EXP_TIME_Last 2DSCAN By", "op-db"}}},
       1,
       {{"Oven Time Out Record", t1},
        {"Oven Time Out Record By", "op-oven"},
        {"EXP_TIME_Last 2DSCAN By", "op-scan"},
        {"MBB Packing Time Record By", "op-mbb"}},
       {"db-on"}},
      {"prepared three days ago: a second row is inserted",
       {{{{"Batch Number", "B1"},
          {"Prepare 2D Date", days_ago},
          {"Oven Time Out Record", t1},
          {"Oven Time Out Record By", "op-file"}},
         kOffXl}},
       std::pair{days_ago, Cells{{"Oven Time Out Record By", "op-db"}}},
       2,
       {{"Oven Time Out Record", t1}, {"Oven Time Out Record By", "op-file"}},
       {"db-on"}},
      {"update: an empty cell keeps what the database holds",
       {{{{"Batch Number", "B1"}, {"Prepare 2D Date", yesterday}, {"Oven Time Out Record", t1}},
         kOffXl}},
       std::pair{yesterday, Cells{{"MBB Packing Time Record by Serial", t2},
                                  {"ExposureTime(Minute)_MBB", "55"},
                                  {"Oven Time Out Record By", "op-db"},
                                  {"MBB Packing Time Record By", "op-db"}}},
       1,
       {{"Oven Time Out Record", t1},
        {"MBB Packing Time Record by Serial", t2},
        {"ExposureTime(Minute)_MBB", "55"},
        {"Oven Time Out Record By", "op-db"},
        {"MBB Packing Time Record By", "op-db"}},
       {"db-on"}},
      {"insert: an empty cell is sent as NULL",
       {{{{"Batch Number", "B1"}, {"Prepare 2D Date", recent}}, kOffXl}},
       std::nullopt,
       1,
       {{"Oven Time Out Record", std::nullopt}, {"2D Barcode Reading", std::nullopt}},
       {"db-on"}},
      {"insert: ID, Created_At, Flag and foreign columns are left out",
       {{{{"ID", "7"},
          {"Batch Number", "B1"},
          {"Prepare 2D Date", recent},
          {"Note", "n"},
          {"Oven Time Out Record", t1},
          {"Created_At", recent}},
         kOffXl}},
       std::nullopt,
       1,
       {{"Oven Time Out Record", t1}},
       {"db-on"},
       own_header},
      {"revised offline days after its preparation: the database row takes the revise",
       {{{{"Batch Number", "B1"},
          {"Created_At", days_ago},
          {"Prepare 2D Date", recent},
          {"Part Name", "New part"},
          {"Prepare 2D By", "reviser"}},
         kOffXl}},
       std::pair{days_ago, Cells{{"Part Name", "Old part"}, {"Shift", "A"}}},
       1,
       {{"Part Name", "New part"},
        {"Prepare 2D By", "reviser"},
        {"Shift", std::nullopt},
        {"Prepare 2D Date", recent}},
       {"db-on"}},
      {"stamped offline, never revised: the database keeps its own 0390 values",
       {{{{"Batch Number", "B1"},
          {"Created_At", yesterday},
          {"Prepare 2D Date", yesterday},
          {"Part Name", "Stale"},
          {"Oven Time Out Record", t1}},
         kOffXl}},
       std::pair{yesterday, Cells{{"Part Name", "Revised elsewhere"}}},
       1,
       {{"Part Name", "Revised elsewhere"}, {"Oven Time Out Record", t1}},
       {"db-on"}},
      {"the batch number of an old row, created today: a second row is inserted",
       {{{{"Batch Number", "B1"}, {"Created_At", recent}, {"Prepare 2D Date", recent}}, kOffXl}},
       std::pair{days_ago, Cells{}},
       2,
       {{"Prepare 2D Date", recent}},
       {"db-on"}},
      {"two rows of one batch: insert, then update",
       {{{{"Batch Number", "B1"}, {"Prepare 2D Date", recent}, {"Oven Time Out Record", t1}},
         kOffXl},
        {{{"Batch Number", "B1"},
          {"Prepare 2D Date", recent},
          {"MBB Packing Time Record by Serial", t2}},
         "db-off"}},
       std::nullopt,
       1,
       {{"Oven Time Out Record", t1}, {"MBB Packing Time Record by Serial", t2}},
       {"db-on", "db-on"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears first, because the cases share the tables and the record file path.
    clear_case();
    if (c.db_row) seed_operation("B1", c.db_row->first, c.db_row->second);
    std::vector<Row> rows;
    for (const auto& r : c.rows) rows.push_back(operation_row(c.header, r.values, r.flag));
    write_rows(operation_file(), c.header, rows);

    // The push reports "success" even when no row in the file is db-off.
    auto pushed = push_operations();
    ASSERT_TRUE(pushed.ok()) << pushed.error().display();
    EXPECT_EQ(pushed.value(), "success");

    auto in_db = operation_rows("B1");
    // The size is asserted, since back() below needs at least one row of B1.
    ASSERT_EQ(in_db.size(), c.db_rows);
    for (const auto& [column, value] : c.db_last) {
      // A nullopt is compared as JSON null, which is how the query returns a NULL cell.
      EXPECT_EQ(in_db.back()[column], value ? ordered_json(*value) : ordered_json(nullptr))
          << column;
    }
    // Every other cell is written back as it was.
    auto after = read_table(operation_file());
    EXPECT_EQ(after.header, c.header);
    ASSERT_EQ(after.rows.size(), rows.size());
    // Every header used here contains Flag, so the index is dereferenced without a check.
    const std::size_t flag = *record_column_index(c.header, "Flag");
    for (std::size_t i = 0; i < rows.size(); ++i) {
      Row expected = rows[i];
      expected[flag] = c.flags_after[i];
      EXPECT_EQ(after.rows[i], expected) << "row " << i;
    }
  }
}

// A file the push cannot read ends the operation phase with an error instead of pushing part of
// it.
TEST_F(Resync, OperationFileErrorsEndThePhase) {
  struct Case {
    Row header;
    const char* error;
  };
  const std::vector<Case> cases = {
      {{"Batch Number", "Prepare 2D Date"}, "Column 'Flag' not found"},
      {{"Batch", "Flag"}, "Column 'Batch Number' not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    clear_case();
    // Every cell, Flag included, is "db-off", so the header check is what fails.
    write_rows(operation_file(), c.header, {Row(c.header.size(), "db-off")});
    auto pushed = push_operations();
    ASSERT_FALSE(pushed.ok());
    EXPECT_EQ(pushed.error().display(), c.error);
  }
  clear_case();
  // A data row with three cells under a two-column header is written raw, since
  // append_to_record_file would not produce it; the error starts with "CSV error: ".
  test::write_file(operation_file(), "Batch Number,Flag\nB1,db-off,extra\n");
  auto bad_row = push_operations();
  ASSERT_FALSE(bad_row.ok());
  EXPECT_EQ(bad_row.error().display().rfind("CSV error: ", 0), 0u) << bad_row.error().display();

  // A row's turn without a connection.
  clear_case();
  write_rows(operation_file(), full_header(),
             {operation_row(full_header(), {{"Batch Number", "B1"}}, kOffXl)});
  // Resetting the station's connection makes the row's turn fail with "Database not connected".
  db_.client->connection.reset();
  auto offline = push_operations();
  ASSERT_FALSE(offline.ok());
  EXPECT_EQ(offline.error().display(), "Database not connected");
}

// Each case seeds B1 at a given age, writes a barcode file, pushes it and compares the tb_barcode
// rows and the rewritten file.
TEST_F(Resync, BarcodeRowRules) {
  const Row header6 = barcode_record_header();
  // header7 has a seventh column, used to show that the rewrite goes back to the six-column form.
  Row header7 = header6;
  header7.push_back("Extra");
  struct Case {
    const char* name;
    Row header;
    std::vector<Row> rows;
    // An hour-old batch links its barcode to B1's ID; a 72h-old batch is not found, which gives 0
    // in the database and "Not Found" in the file.
    std::optional<std::chrono::hours> prepared;  // B1's operation row, prepared this long ago
    std::vector<std::string> db_after;           // "{ID}" stands for B1's ID
    std::vector<Row> file_after;                 // empty: the file is left untouched
  };
  // Unlike operation rows, a barcode row flagged kOffXl is not pushed, and its file stays byte for
  // byte the same.
  const std::vector<Case> cases = {
      {"db-off in spreadsheet form is not pushed",
       header6,
       {barcode("B1", "C1", kOffXl)},
       1h,
       {},
       {}},
      {"the batch's ID links the row",
       header6,
       {barcode("B1", "C1", "db-off"), barcode("B1", "C0", "db-on", "5")},
       1h,
       {"B1|C1|{ID}"},
       {barcode("B1", "C1", "db-on", "{ID}"), barcode("B1", "C0", "db-on", "5")}},
      {"the summary row without batch gets 0 and Not Found",
       header6,
       {barcode("", "", "db-off")},
       1h,
       {"||0"},
       {barcode("", "", "db-on", "Not Found")}},
      {"a batch prepared three days ago is not found",
       header6,
       {barcode("B1", "C1", "db-off")},
       72h,
       {"B1|C1|0"},
       {barcode("B1", "C1", "db-on", "Not Found")}},
      {"a seventh column is dropped by the rewrite",
       header7,
       {[] {
         Row r = barcode("B1", "C1", "db-off");
         r.push_back("x");
         return r;
       }()},
       1h,
       {"B1|C1|{ID}"},
       {barcode("B1", "C1", "db-on", "{ID}")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clear_case();
    std::string id;
    // id stays "" when a case seeds no batch, and with_id then replaces "{ID}" with nothing.
    if (c.prepared) id = seed_operation("B1", local_time(*c.prepared));
    write_rows(barcode_file(), c.header, c.rows);
    // Byte snapshot taken before the push, for the cases whose file must not be rewritten.
    const std::string before = test::read_file(barcode_file());

    auto pushed = push_barcodes();
    ASSERT_TRUE(pushed.ok()) << pushed.error().display();
    EXPECT_EQ(pushed.value(), "success");

    auto with_id = [&](std::string text) {
      // Replaces only the first "{ID}"; each expected string and cell holds at most one.
      if (auto at = text.find("{ID}"); at != std::string::npos) text.replace(at, 4, id);
      return text;
    };
    std::vector<std::string> db_expected;
    for (const auto& r : c.db_after) db_expected.push_back(with_id(r));
    EXPECT_EQ(barcode_rows(), db_expected);
    if (c.file_after.empty()) {
      EXPECT_EQ(test::read_file(barcode_file()), before);
      continue;
    }
    auto after = read_table(barcode_file());
    // The rewritten header is header6 for both headers, so a seventh column and its cells are
    // dropped.
    EXPECT_EQ(after.header, header6);
    std::vector<Row> expected;
    for (auto r : c.file_after) {
      for (auto& cell : r) cell = with_id(cell);
      expected.push_back(r);
    }
    EXPECT_EQ(after.rows, expected);
  }
}

TEST_F(Resync, BarcodeFileErrorsEndThePhase) {
  // A five-column header with no Flag column; the barcode reader reports the missing field by
  // name.
  write_rows(barcode_file(), {"Batch no.", "2D Barcode", "Matrix ID", "Scan Time", "Result"},
             {{"B1", "C1", "-", "t", "PASS"}});
  auto missing = push_barcodes();
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().display(), "CSV error: missing field `Flag`");
}

// The link fails part-way through a file: the rows pushed before are marked, and the next run
// pushes the rest once.
TEST_F(Resync, FailurePartWayThroughKeepsPushedRowsMarked) {
  // Old batches: every push of them inserts, so a second push would show as a second row.
  const std::string old = local_time(96h);
  std::vector<Row> rows;
  for (int i = 1; i <= 5; ++i) {
    rows.push_back(operation_row(
        full_header(), {{"Batch Number", "F" + std::to_string(i)}, {"Prepare 2D Date", old}},
        kOffXl));
  }
  write_rows(operation_file(), full_header(), rows);
  write_rows(barcode_file(), barcode_record_header(),
             {barcode("F1", "C1", "db-off"), barcode("F1", "C2", "db-off"),
              barcode("F1", "C3", "db-off")});

  auto drop_at = [this](std::size_t k) {
    return [this, k](std::size_t pushed) {
      if (pushed == k) {
        // ASSERT in a void lambda only returns from the lambda; the failure is still recorded for
        // the test.
        ASSERT_EQ(standin_->control("set drop-statements 1").rfind("OK", 0), 0u);
      }
    };
  };
  // Reads one column of every row of a record file, through the header index.
  auto flags = [this](const fs::path& path, const char* column) {
    auto table = read_table(path);
    const std::size_t at = *record_column_index(table.header, column);
    std::vector<std::string> out;
    for (const auto& r : table.rows) out.push_back(r[at]);
    return out;
  };
  auto batch_counts = [this] {
    std::vector<std::size_t> out;
    for (int i = 1; i <= 5; ++i) out.push_back(operation_rows("F" + std::to_string(i)).size());
    return out;
  };

  auto first = push_operations(drop_at(2));
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.error().display().rfind("Database error: ", 0), 0u) << first.error().display();
  // The two rows pushed before the drop are already marked db-on in the file, and the three others
  // keep kOffXl, so a later run does not send the first two again.
  EXPECT_EQ(batch_counts(), (std::vector<std::size_t>{1, 1, 0, 0, 0}));
  EXPECT_EQ(flags(operation_file(), "Flag"),
            (std::vector<std::string>{"db-on", "db-on", kOffXl, kOffXl, kOffXl}));

  reconnect();
  // The second run sends only the three unmarked rows, which leaves each batch with exactly one
  // database row.
  auto second = push_operations();
  ASSERT_TRUE(second.ok()) << second.error().display();
  EXPECT_EQ(batch_counts(), (std::vector<std::size_t>{1, 1, 1, 1, 1}));
  EXPECT_EQ(flags(operation_file(), "Flag"), std::vector<std::string>(5, "db-on"));

  // The drop after the first barcode leaves C1 inserted and marked; F1 was prepared 96h ago, so
  // its Matrix ID becomes "Not Found" while C2 and C3 keep "-".
  auto partial = push_barcodes(drop_at(1));
  ASSERT_FALSE(partial.ok());
  EXPECT_EQ(barcode_rows().size(), 1u);
  EXPECT_EQ(flags(barcode_file(), "Flag"), (std::vector<std::string>{"db-on", "db-off", "db-off"}));
  EXPECT_EQ(flags(barcode_file(), "Matrix ID"), (std::vector<std::string>{"Not Found", "-", "-"}));

  reconnect();
  auto rest = push_barcodes();
  ASSERT_TRUE(rest.ok()) << rest.error().display();
  // The remaining two are sent once each, all with 0 as the link of the old batch.
  EXPECT_EQ(barcode_rows(), (std::vector<std::string>{"F1|C1|0", "F1|C2|0", "F1|C3|0"}));
  EXPECT_EQ(flags(barcode_file(), "Flag"), std::vector<std::string>(3, "db-on"));
}

// A file's rows go to the pool together only while nobody else waits for the lock: a task that
// asks for it during a row's turn gets it before the next row, and a connection it puts in place
// carries the rows after it.
TEST_F(Resync, ATaskWaitingForTheLockGetsItBetweenRows) {
  const std::string old = local_time(96h);
  std::vector<Row> rows;
  for (int i = 1; i <= 3; ++i) {
    rows.push_back(operation_row(
        full_header(), {{"Batch Number", "W" + std::to_string(i)}, {"Prepare 2D Date", old}},
        kOffXl));
  }
  write_rows(operation_file(), full_header(), rows);
  write_rows(barcode_file(), barcode_record_header(),
             {barcode("W1", "C1", "db-off"), barcode("W1", "C2", "db-off"),
              barcode("W1", "C3", "db-off")});

  // The same check runs for the operation push and then the barcode push. Their files are
  // separate, so the first pass leaves the barcode rows unpushed.
  for (bool operations : {true, false}) {
    SCOPED_TRACE(operations ? "operation rows" : "barcode rows");
    std::atomic<bool> asked{false};
    // The latest pushed count the hook has seen, read by the waiter once it gets the lock.
    std::atomic<std::size_t> turn{0};
    std::atomic<int> waiter_after{-1};
    // A new connection per pass; the waiter moves it into db_, so the rows after the waiter go
    // through it.
    std::unique_ptr<SqlConnection> replacement = open();
    ASSERT_TRUE(replacement);
    auto hook = [&](std::size_t pushed) {
      turn = pushed;
      if (pushed != 1) return;
      // The coroutine runs on the io context and asks for the client's mutex while the push is in
      // a row's turn.
      asio::co_spawn(
          runtime_.io(),
          [&]() -> asio::awaitable<void> {
            asked = true;
            auto guard = co_await db_.client->mutex.lock();
            waiter_after = static_cast<int>(turn.load());
            db_.client->connection = std::move(replacement);
          },
          asio::detached);
      // The hook blocks the push until the waiter has started, then sleeps so that its lock
      // request is queued before the row's turn ends.
      ASSERT_TRUE(test::eventually([&] { return asked.load(); }));
      std::this_thread::sleep_for(100ms);  // until it waits in the lock's queue
    };
    auto pushed = operations ? push_operations(hook) : push_barcodes(hook);
    ASSERT_TRUE(pushed.ok()) << pushed.error().display();
    // waiter_after stays 1 only if the waiter got the lock before the hook was called for the next
    // row.
    EXPECT_EQ(waiter_after, 1);
  }
  // W1 was prepared 96h ago, so its barcodes carry 0; each batch and barcode is in the table once
  // across both passes.
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(operation_rows("W" + std::to_string(i)).size(), 1u);
  EXPECT_EQ(barcode_rows(), (std::vector<std::string>{"W1|C1|0", "W1|C2|0", "W1|C3|0"}));
}

// Rows that a step writes while the pushes wait on the network are kept; a row changed meanwhile
// is not marked, so its new values go out with the next run.
TEST_F(Resync, RowsWrittenDuringThePushesAreKept) {
  const std::string recent = local_time(1h);
  const std::string t1 = "2026-12-15 08:10:00";
  const Row header = full_header();
  // Rows with a recent Prepare date, so a later push of the same batch updates the existing row
  // instead of inserting.
  auto row = [&](const std::string& batch, const std::string& mbb) {
    return operation_row(header,
                         {{"Batch Number", batch},
                          {"Prepare 2D Date", recent},
                          {"MBB Packing Time Record by Serial", mbb}},
                         kOffXl);
  };
  write_rows(operation_file(), header, {row("A1", ""), row("A2", "")});
  const std::size_t mbb = *record_column_index(header, "MBB Packing Time Record by Serial");

  // Runs once A1 is pushed and before A2: it appends A3 and writes t1 into A1's MBB cell while the
  // push is still waiting on the network.
  auto during = [&](std::size_t pushed) {
    if (pushed != 1) return;
    ASSERT_TRUE(append_to_record_file(operation_file(), header, {row("A3", "")}).ok());
    ASSERT_TRUE(change_record_file(operation_file(), {}, [&](record_csv::Table& t) {
                  t.rows[0][mbb] = excel_text(t1);
                  return ok_status();
                }).ok());
  };
  auto first = push_operations(during);
  ASSERT_TRUE(first.ok()) << first.error().display();
  auto after = read_table(operation_file());
  ASSERT_EQ(after.rows.size(), 3u);
  const std::size_t flag = *record_column_index(header, "Flag");
  // A1 changed after it was pushed, so it keeps kOffXl together with its new value, while A2 is
  // marked and A3 is kept unmarked.
  EXPECT_EQ(after.rows[0][flag], kOffXl);
  EXPECT_EQ(after.rows[0][mbb], excel_text(t1));
  EXPECT_EQ(after.rows[1][flag], "db-on");
  EXPECT_EQ(after.rows[2][flag], kOffXl);
  EXPECT_TRUE(operation_rows("A3").empty());

  // The second run updates A1 with t1 (still one row) and inserts A3.
  auto second = push_operations();
  ASSERT_TRUE(second.ok()) << second.error().display();
  for (const char* batch : {"A1", "A2", "A3"}) EXPECT_EQ(operation_rows(batch).size(), 1u) << batch;
  EXPECT_EQ(operation_rows("A1").front()["MBB Packing Time Record by Serial"], t1);
  for (const auto& r : read_table(operation_file()).rows) EXPECT_EQ(r[flag], "db-on");
}

TEST_F(Resync, RewriteFailureLeavesTheFileAndNamesTheStep) {
  // A month that is a plain file: the temporary file cannot be made.
  const fs::path month = place_.path() / "BRYL_Records" / "2026-13";
  test::write_file(month, "x");
  const fs::path file = month / "Record.csv";
  // Taking the write lock succeeds; only the rewrite fails, with an error that names the step.
  auto lock = lock_record_file_for_write(file);
  ASSERT_TRUE(lock.ok()) << lock.error().display();
  auto failed =
      rewrite_synced_record_file(*lock, file, {"Batch Number", "Flag"}, {{"B1", "db-on"}});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().display().rfind("Failed to update CSV: ", 0), 0u)
      << failed.error().display();
}

// Whole runs through the application's state and the program log.
class ResyncRuns : public Resync {
 protected:
  void SetUp() override {
    Resync::SetUp();
    if (HasFatalFailure()) return;
    app_state().client->connection = std::move(db_.client->connection);
  }
  DbState& app_state() { return app_.state<DbState>(); }
  // Waits, with a bound, until the app's resync gate reports it is no longer busy.
  bool wait_idle() {
    return test::eventually([&] { return !app_state().resync->busy(); });
  }

  std::vector<bool> events_now() {
    // emit runs on the watchdog's runtime, so events_ is copied under the same mutex that guards
    // its writes.
    std::lock_guard lock(mutex_);
    return events_;
  }

  shell::App app_ =
      assemble_app_builder().build(shell::AppContext{}, std::make_unique<shell::HeadlessBackend>());
  // What the watchdog reported; it outlives the test's body until its runtime below stops.
  std::mutex mutex_;
  std::vector<bool> events_;
  std::atomic<int> resyncs_{0};
  Runtime watchdog_runtime_;
};

TEST_F(ResyncRuns, RequestsDuringARunMakeItRunOnceMore) {
  // A row that the database refuses every time: each run logs one failure.
  write_rows(operation_file(), full_header(),
             {operation_row(full_header(),
                            {{"Batch Number", "B1"}, {"Prepare 2D Date", "not a date"}}, kOffXl)});
  const std::string failure = "Save data error (save_data_after_db_down): Database error: ";
  {
    // Holding the client's mutex keeps the first run from finishing while more requests arrive.
    auto held = app_state().client->mutex.try_lock();
    ASSERT_TRUE(held.owns_lock());
    start_resync(app_state(), app_.runtime());
    ASSERT_TRUE(app_state().resync->busy());
    // These two requests come while a run is busy and collapse into a single extra run: two
    // failures are logged, not three.
    start_resync(app_state(), app_.runtime());
    start_resync(app_state(), app_.runtime());
  }
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(log_count_starting(failure), 2u);
  // No barcode file was written, so the barcode phase logs no error.
  EXPECT_EQ(log_count_starting("Save data error (save_data_barcode_after_db_down)"), 0u);

  // The gate is open again: a later request runs at once, also through the task itself.
  start_resync(app_state(), app_.runtime());
  ASSERT_TRUE(wait_idle());
  run_sync(app_.runtime(), [](shell::App app) -> asio::awaitable<bool> {
    co_await offline_sync_task(app.state<DbState>(), app.runtime().blocking_pool());
    co_return true;
  }(app_));
  EXPECT_EQ(log_count_starting(failure), 4u);
}

// The station works through an outage of the database and of the shared folder, and pushes what
// it wrote meanwhile once the watchdog sees the database again.
TEST_F(ResyncRuns, OutageEndToEnd) {
  const fs::path share = place_.path() / "share";
  // Points the records at a shared folder under the place, so today's paths resolve there while it
  // can be reached.
  test::write_file(place_.config("records_path.json"),
                   ordered_json{{"shared_path", share.string()}, {"mode", "shared_folder"}}.dump());
  ASSERT_TRUE(save_db_detail(test::standin_detail(standin_->port())).ok());
  // Without a connection the watchdog has to connect on its own, and its first success triggers
  // the first resync.
  app_state().client->connection.reset();

  WatchdogEnv env;
  env.client = app_state().client;
  env.pool = &watchdog_runtime_.blocking_pool();
  // Records each connected state the watchdog reports, true for up and false for down.
  env.emit = [this](const std::string&, const ordered_json& payload) {
    std::lock_guard lock(mutex_);
    events_.push_back(payload.get<bool>());
  };
  env.start_resync = [this] {
    start_resync(app_state(), app_.runtime());
    ++resyncs_;
  };
  env.print_line = [](const std::string&) {};
  // A short pass period lets the watchdog see the outage and the return within the test's bounded
  // waits.
  env.timing.pass_period = 200ms;
  // The stand-in's stop closes the connection, so the outage is seen at once; a ping that only
  // answers late on a loaded machine must not count as one.
  env.timing.ping_timeout = 10s;
  env.timing.drain_limit = 10s;
  watchdog_runtime_.spawn(run_db_watchdog(env));
  ASSERT_TRUE(test::eventually([&] { return resyncs_ == 1; }));
  ASSERT_TRUE(wait_idle());

  // Online: the steps write their rows to the shared folder and to the database.
  const std::string recent = local_time(1h);
  const std::string old = local_time(96h);
  const Row header = full_header();
  // While the share is reachable, today's operation file lies in the shared folder's BRYL_Records
  // tree.
  auto online_ops = todays_operation_record_path();
  ASSERT_TRUE(online_ops.ok());
  ASSERT_EQ(online_ops->parent_path().parent_path(), share / "BRYL_Records");
  std::vector<Row> online;
  for (const char* batch : {"ON-1", "ON-2"}) {
    online.push_back(
        operation_row(header, {{"Batch Number", batch}, {"Prepare 2D Date", recent}}, kOnXl));
    // Online steps write to both the file (kOnXl) and the database, so these rows must not be
    // pushed again later.
    seed_operation(batch, recent);
  }
  ASSERT_TRUE(append_to_record_file(*online_ops, header, online).ok());
  auto online_codes = todays_barcode_record_path();
  ASSERT_TRUE(online_codes.ok());
  const std::string on1 = operation_rows("ON-1").front()["ID"].get<std::string>();
  ASSERT_TRUE(append_to_record_file(*online_codes, barcode_record_header(),
                                    {barcode("ON-1", "C-ON", "db-on", on1)})
                  .ok());
  // Parameters in the order kBarcodeInsertSql takes them: batch, code, link ID, time, result.
  ASSERT_TRUE(sql(kBarcodeInsertSql, {std::string("ON-1"), std::string("C-ON"), on1,
                                      std::string("t"), std::string("PASS")})
                  .ok());

  // Outage: the database goes, and the shared folder with it.
  ASSERT_EQ(standin_->control("stop").rfind("OK", 0), 0u);
  // The share is moved away and a plain file put at its path, so the folder cannot be used during
  // the outage.
  fs::rename(share, place_.path() / "share-away");
  test::write_file(share, "not a folder");
  ASSERT_TRUE(test::eventually([&] { return events_now() == std::vector<bool>{true, false}; }));

  auto offline_ops = todays_operation_record_path();
  ASSERT_TRUE(offline_ops.ok());
  // Offline, today's path falls back to the local BRYL_Records of the place, with "__" in its file
  // name.
  EXPECT_NE(offline_ops->filename().string().find("__"), std::string::npos);
  EXPECT_EQ(offline_ops->parent_path().parent_path(), place_.path() / "BRYL_Records");
  // OFF-1 is recent, so its barcodes link to its new ID; OFF-2 and OFF-3 are old; OFF-3 uses the
  // plain flag.
  std::vector<Row> offline = {
      operation_row(header, {{"Batch Number", "OFF-1"}, {"Prepare 2D Date", recent}}, kOffXl),
      operation_row(header, {{"Batch Number", "OFF-2"}, {"Prepare 2D Date", old}}, kOffXl),
      operation_row(header, {{"Batch Number", "OFF-3"}, {"Prepare 2D Date", old}}, "db-off"),
  };
  ASSERT_TRUE(append_to_record_file(*offline_ops, header, offline).ok());
  auto offline_codes = todays_barcode_record_path();
  ASSERT_TRUE(offline_codes.ok());
  // The last barcode row is a summary row with empty batch and code.
  ASSERT_TRUE(append_to_record_file(*offline_codes, barcode_record_header(),
                                    {barcode("OFF-1", "C-1", "db-off"),
                                     barcode("OFF-1", "C-2", "db-off"), barcode("", "", "db-off")})
                  .ok());

  // Both come back.
  fs::remove(share);
  fs::rename(place_.path() / "share-away", share);
  ASSERT_EQ(standin_->control("start").rfind("OK", 0), 0u);
  // The watchdog reports the database back, which starts the second resync.
  ASSERT_TRUE(test::eventually([&] {
    return events_now() == std::vector<bool>{true, false, true};
  }));
  ASSERT_TRUE(test::eventually([&] { return resyncs_ == 2; }));
  ASSERT_TRUE(wait_idle());
  // The stop closed test_link_ as well, so it is opened again before the tables are read.
  test_link_ = open();
  ASSERT_TRUE(test_link_);

  // Each row once in the database.
  for (const char* batch : {"ON-1", "ON-2", "OFF-1", "OFF-2", "OFF-3"}) {
    // Online rows were not sent again and each offline row was sent once.
    EXPECT_EQ(operation_rows(batch).size(), 1u) << batch;
  }
  const std::string off1 = operation_rows("OFF-1").front()["ID"].get<std::string>();
  // OFF-1's barcodes carry the ID its operation row got during the same resync; the summary row is
  // stored with 0.
  EXPECT_EQ(barcode_rows(), (std::vector<std::string>{"ON-1|C-ON|" + on1, "OFF-1|C-1|" + off1,
                                                      "OFF-1|C-2|" + off1, "||0"}));

  // Each row once in the files, all of them "db-on".
  std::map<std::string, int> batches;
  for (const auto& path : list_operation_record_files()) {
    auto table = read_table(path);
    const std::size_t b = *record_column_index(table.header, "Batch Number");
    const std::size_t f = *record_column_index(table.header, "Flag");
    for (const auto& r : table.rows) {
      // Cells may be in either spreadsheet or plain form, so both the batch and the Flag are
      // unwrapped before counting.
      ++batches[record_csv::unwrap_excel_text(r[b])];
      EXPECT_EQ(record_csv::unwrap_excel_text(r[f]), "db-on") << r[b];
    }
  }
  EXPECT_EQ(batches, (std::map<std::string, int>{
                         {"ON-1", 1}, {"ON-2", 1}, {"OFF-1", 1}, {"OFF-2", 1}, {"OFF-3", 1}}));
  std::map<std::string, std::string> codes;
  for (const auto& path : list_barcode_record_files()) {
    auto table = read_table(path);
    auto records = read_barcode_records(table);
    ASSERT_TRUE(records.ok());
    for (const auto& r : records.value()) {
      EXPECT_EQ(r.flag, "db-on");
      // emplace fails on a duplicate batch and code pair, which would mean a barcode row was
      // carried twice.
      EXPECT_TRUE(codes.emplace(r.batch_no + "|" + r.barcode_2d, r.matrix_id).second)
          << r.barcode_2d;
    }
  }
  // The summary row without batch is not carried into the shared file.
  EXPECT_EQ(codes, (std::map<std::string, std::string>{
                       {"ON-1|C-ON", on1}, {"OFF-1|C-1", off1}, {"OFF-1|C-2", off1}}));
  // Published: what this PC wrote locally now lives in the shared folder only.
  EXPECT_FALSE(fs::exists(*offline_ops));
  // After publishing, the local offline files are gone and only today's shared files remain.
  EXPECT_FALSE(fs::exists(*offline_codes));
  EXPECT_EQ(list_operation_record_files(), Paths{*online_ops});
  EXPECT_EQ(list_barcode_record_files(), Paths{*online_codes});
  EXPECT_EQ(log_count_starting("Save data error"), 0u);
  // Neither the pushes nor publishing to the share logged an error during the whole run.
  EXPECT_EQ(log_count_starting("Records share publish failed"), 0u);
}

}  // namespace
}  // namespace bryl
