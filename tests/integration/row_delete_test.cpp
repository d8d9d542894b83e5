/*
 * Integration tests drive the delete_db_rows command through the app fixture and check which rows
 * leave the database, which lines leave the record CSV files, and what the answer and the log say.
 * SetUp empties tb_barcode and tb_operation_data and saves kPassword as the deletion password
 * before every test, so each test starts from known tables and a known password. Most tests call
 * connect() first, add rows through the OUTPUT INSERTED helpers, write CSV files under the place
 * folder, and call remove(). DeleteWatch and ReadOnlyFolder let later tests observe, through
 * inotify and a read-only bind mount, how record files are replaced and how write failures are
 * reported.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>

#include "integration/db_app_fixture.h"
#include "services/db/row_delete.h"
#include "services/db/row_delete_password.h"
#include "services/records/record_row_removal.h"
#include "services/records/share_file_lock.h"

namespace bryl {
namespace {

using nlohmann::ordered_json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The default password of remove(). The cases below show it must match exactly: a different case
// or a trailing blank is refused.
constexpr const char* kPassword = "Del-Pass-1";
// Enough to exercise the hash; the program's own default is far slower on purpose.
constexpr std::uint32_t kTestIterations = 1000;

// Header of a barcode scan record file. Deleting a barcode row removes file lines by the text in
// the "2D Barcode" column.
constexpr const char* kBarcodeHeader = "Batch no.,2D Barcode,Matrix ID,Scan Time,Result,Flag\n";

class RowDelete : public test::DbAppTest<RowDelete> {
 protected:
  void SetUp() override {
    DbAppTest::SetUp();
    // A fatal failure in the base setup stops here, so no SQL runs on a fixture that is not ready.
    if (HasFatalFailure()) return;
    sql_ok("DELETE FROM [BRYL].[dbo].[tb_barcode]");
    sql_ok("DELETE FROM [BRYL].[dbo].[tb_operation_data]");
    // The password is stored again in every test because one test deletes the setting file and
    // writes others over it.
    ASSERT_TRUE(save_row_delete_password(kPassword, kTestIterations).ok());
  }

  // Inserts one operation row and returns its generated ID as text. If the insert does not give
  // back exactly one row, it records a non-fatal failure and returns "".
  std::string add_operation(const std::string& batch) {
    auto rows =
        sql("INSERT INTO [BRYL].[dbo].[tb_operation_data] ([Batch Number]) OUTPUT INSERTED.[ID] "
            "VALUES (@P1)",
            {batch});
    EXPECT_TRUE(rows.ok() && rows->size() == 1);
    return rows.ok() && rows->size() == 1 ? rows->front()["ID"].get<std::string>() : "";
  }
  std::string add_barcode(const std::string& batch, const std::string& code) {
    auto rows = sql(
        "INSERT INTO [BRYL].[dbo].[tb_barcode] ([Batch no.], [2D Barcode]) OUTPUT INSERTED.[Id] "
        "VALUES (@P1, @P2)",
        {batch, code});
    EXPECT_TRUE(rows.ok() && rows->size() == 1);
    // The key column of tb_barcode is named "Id", while tb_operation_data uses "ID".
    return rows.ok() && rows->size() == 1 ? rows->front()["Id"].get<std::string>() : "";
  }
  // Returns every value of one column in the order of the first selected column, each followed by
  // ";", for example "B-2;B-3;". An empty table gives "", and a failed query gives the error text,
  // so a mismatch shows up in EXPECT_EQ.
  std::string column_of(const std::string& table, const std::string& column) {
    auto rows = sql("SELECT [" + column + "] FROM [BRYL].[dbo].[" + table + "] ORDER BY 1");
    if (!rows.ok()) return rows.error().display();
    std::string out;
    for (const auto& row : rows.value()) out += json_text(row[column]) + ";";
    return out;
  }
  // Sends one delete_db_rows request and returns its text answer, which is either the result
  // message or the error message.
  std::string remove(const std::string& table, ordered_json ids,
                     const std::string& password = kPassword) {
    return text_of("delete_db_rows",
                   {{"tableKey", table}, {"ids", std::move(ids)}, {"password", password}});
  }

  // Operation record files live under BRYL_Records/<month>/; barcode_file uses
  // BRYL_Barcode_Records instead.
  fs::path operation_file(const std::string& month, const std::string& name) {
    return place_.path() / "BRYL_Records" / month / name;
  }
  fs::path barcode_file(const std::string& month, const std::string& name) {
    return place_.path() / "BRYL_Barcode_Records" / month / name;
  }
  // Moves the modification time 48 hours back, so any rewrite of the file shows as a changed
  // last_write_time.
  static void age(const fs::path& path) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - 48h);
  }
};

TEST_F(RowDelete, ChecksComeInTheirOrder) {
  // Before connecting, even a wrong password gets the connection error, so the connection is
  // checked before the password.
  EXPECT_EQ(remove("operation", {"1"}, "wrong"), "Database not connected");
  connect();
  const std::string id = add_barcode("B-1", "C-1");
  std::vector<std::string> hundred;
  // 150 ids, but i % 100 repeats 900000..900099, so only 100 are distinct. Adding 900100 gives 101
  // distinct ids, which shows the 100-row limit counts ids after duplicates are dropped.
  for (int i = 0; i < 150; ++i) hundred.push_back(std::to_string(900000 + i % 100));
  std::vector<std::string> hundred_and_one = hundred;
  hundred_and_one.push_back("900100");

  struct Case {
    std::string table;
    ordered_json ids;
    std::string password;
    std::string answer;
  };
  // Read in order, the cases show the order of the checks: password, then empty list, then table
  // key (case-sensitive, checked before the bad id "12a"), then id syntax, then the limit. Blank
  // ids are dropped. The last case deletes one row, because the padded copy and the exact
  // duplicate of id collapse to one entry, while "000" + id stays a separate text entry that
  // reaches the same row.
  const std::vector<Case> cases = {
      {"operation", ordered_json::array(), "wrong", "Invalid password"},
      {"operation", {"1"}, "del-pass-1", "Invalid password"},
      {"operation", {"1"}, std::string(kPassword) + " ", "Invalid password"},
      {"operation", ordered_json::array(), kPassword, "Select at least one row"},
      {"Operation", {"12a"}, kPassword, "Unknown table"},
      {"barcode", {"", " \t"}, kPassword, "Select at least one row"},
      {"barcode", {"12", "12a"}, kPassword, "Invalid row id"},
      {"barcode", {"-1"}, kPassword, "Invalid row id"},
      {"barcode", {"1 2"}, kPassword, "Invalid row id"},
      {"barcode", hundred_and_one, kPassword, "Delete is limited to 100 rows at a time"},
      {"barcode", hundred, kPassword, "Deleted 0 row(s)."},
      {"barcode", {" " + id + " ", id, "", "000" + id}, kPassword, "Deleted 1 row(s)."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(remove(c.table, c.ids, c.password), c.answer) << c.table << " " << c.ids.dump();
  }
  // The last case emptied the table.
  EXPECT_EQ(column_of("tb_barcode", "Id"), "");
  // Only the two deletions that ran are logged, each with its clean id list.
  std::vector<std::string> logged;
  for (const auto& m : place_.log_messages()) {
    if (m.rfind("Deleted ", 0) == 0) logged.push_back(m);
  }
  std::string first_hundred;
  // The logged list keeps the first-seen order of the distinct ids: 900000 up to 900099, joined by
  // commas.
  for (int i = 0; i < 100; ++i) first_hundred += (i ? "," : "") + std::to_string(900000 + i);
  // Refused requests write no "Deleted" line. Even a request that deleted 0 rows is logged.
  EXPECT_EQ(logged, (std::vector<std::string>{
                        "Deleted 0 row(s) from tb_barcode related=0 csv=0 ids=" + first_hundred,
                        "Deleted 1 row(s) from tb_barcode related=0 csv=0 ids=" + id + ",000" + id,
                    }));
}

TEST_F(RowDelete, ThePasswordIsAHashedSettingAndUnsetRefusesEveryDeletion) {
  connect();
  // The setting is a JSON record in the config folder. The plain password must never appear in it.
  const std::string stored = test::read_file(place_.config(kRowDeletePasswordFile));
  EXPECT_EQ(stored.find(kPassword), std::string::npos);
  auto record = ordered_json::parse(stored);
  EXPECT_EQ(record["algorithm"], "pbkdf2-sha256");
  EXPECT_EQ(record["iterations"], kTestIterations);

  const std::string id = add_barcode("B-1", "C-1");
  EXPECT_EQ(remove("barcode", {id}, "not it"), "Invalid password");
  EXPECT_EQ(remove("barcode", {id}), "Deleted 1 row(s).");
  // The password must not reach the log either.
  EXPECT_EQ(place_.log().find(kPassword), std::string::npos);

  // Without the setting file, every deletion gets the not-set answer, even an empty list with any
  // password, so this check comes before all the others.
  fs::remove(place_.config(kRowDeletePasswordFile));
  const std::string other = add_barcode("B-2", "C-2");
  EXPECT_EQ(remove("barcode", {other}), kRowDeletePasswordNotSet);
  EXPECT_EQ(remove("barcode", ordered_json::array(), "anything"), kRowDeletePasswordNotSet);
  // A record with only "algorithm" cannot be used and gives an error with the "cannot be read"
  // prefix. The row C-2 stays in place.
  test::write_file(place_.config(kRowDeletePasswordFile), "{\"algorithm\":\"pbkdf2-sha256\"}");
  EXPECT_EQ(remove("barcode", {other}).rfind("Deletion password setting cannot be read: ", 0), 0u);
  EXPECT_EQ(column_of("tb_barcode", "2D Barcode"), "C-2;");

  // The administrator's tool, fed through a pipe, writes where the program reads.
  FILE* tool = popen(BRYL_SET_DELETE_PASSWORD_PATH " 2>/dev/null", "w");
  // The tool reads the new password as a line from stdin. pclose returning 0 means it exited with
  // status 0.
  ASSERT_NE(tool, nullptr);
  std::fputs("Tool pass 9\n", tool);
  ASSERT_EQ(pclose(tool), 0);
  // The tool replaced the setting, so kPassword no longer works and only the new password does.
  EXPECT_EQ(remove("barcode", {other}), "Invalid password");
  EXPECT_EQ(remove("barcode", {other}, "Tool pass 9"), "Deleted 1 row(s).");
}

TEST_F(RowDelete, OperationRowsTakeTheirBatchesFromTheDatabaseAndTheRecordFiles) {
  connect();
  // Rows a and b share batch B-100, and blank has an empty batch. Deleting these three takes the
  // two B-100 barcode rows (C-1 and C-2), and C-3 of B-200 stays.
  const std::string a = add_operation("B-100");
  const std::string b = add_operation("B-100");
  add_operation("B-200");
  const std::string blank = add_operation("");
  add_barcode("B-100", "C-1");
  add_barcode("B-200", "C-3");
  add_barcode("B-100", "C-2");

  const fs::path day = operation_file("2026-12", "Record_2026_12_05.csv");
  // Batch cells may be wrapped as ="B-100" (CSV-quoted), and they match after unwrapping. The
  // comparison is exact: b-100 and the empty batch of P7 stay, and so do the short row P5 and the
  // extra-column row P6.
  test::write_file(day,
                   "Part Name,Batch Number,Flag\n"
                   "\"=\"\"P1\"\"\",\"=\"\"B-100\"\"\",\"=\"\"db-on\"\"\"\n"
                   "P2,B-100,db-on\n"
                   "P3,b-100,db-on\n"
                   "\"=\"\"P4\"\"\",\"=\"\"B-200\"\"\",\"=\"\"db-on\"\"\"\n"
                   "P5\n"
                   "P6,B-300,x,\"a,b\"\n"
                   "P7,,db-on\n");
  const fs::path untouched = operation_file("2026-12", "Record_2026_12_06.csv");
  // " B-100 " with blanks does not match, so this file keeps its CRLF text.
  test::write_file(untouched, "Part Name,Batch Number\r\nP8, B-100 \r\n");
  const fs::path no_column = operation_file("2026-11", "Record_2026_11_30__PC-1.csv");
  // This file has no "Batch Number" header, so it is skipped even though its row holds B-100.
  test::write_file(no_column, "Part Name,Batch\nP9,B-100\n");
  const fs::path scans = barcode_file("2026-12", "Record_2026_12_05.csv");
  test::write_file(scans, std::string(kBarcodeHeader) +
                              "B-100,C-1,1,t,OK,db-on\n"
                              "B-200,C-3,2,t,OK,db-on\n"
                              "B-100,C-2,1,t,OK,db-off\n");
  // Ageing both files lets the time checks below prove neither was rewritten.
  for (const auto& p : {untouched, no_column}) age(p);
  const auto untouched_time = fs::last_write_time(untouched);
  const auto no_column_time = fs::last_write_time(no_column);

  // The 4 CSV rows are P1 and P2 of the day file plus the two B-100 scan lines. The db-off flag
  // does not spare a line.
  EXPECT_EQ(remove("operation", {a, b, blank}),
            "Deleted 3 row(s). Also deleted 2 related barcode row(s). Removed 4 CSV row(s).");

  EXPECT_EQ(column_of("tb_operation_data", "Batch Number"), "B-200;");
  EXPECT_EQ(column_of("tb_barcode", "2D Barcode"), "C-3;");
  EXPECT_EQ(test::read_file(day),
            "Part Name,Batch Number,Flag\n"
            "P3,b-100,db-on\n"
            "\"=\"\"P4\"\"\",\"=\"\"B-200\"\"\",\"=\"\"db-on\"\"\"\n"
            "P5\n"
            "P6,B-300,x,\"a,b\"\n"
            "P7,,db-on\n");
  EXPECT_EQ(test::read_file(scans), std::string(kBarcodeHeader) + "B-200,C-3,2,t,OK,db-on\n");
  EXPECT_EQ(test::read_file(untouched), "Part Name,Batch Number\r\nP8, B-100 \r\n");
  EXPECT_EQ(fs::last_write_time(untouched), untouched_time);
  EXPECT_EQ(fs::last_write_time(no_column), no_column_time);
  EXPECT_EQ(
      place_.log_messages().back(),
      "Deleted 3 row(s) from tb_operation_data related=2 csv=4 ids=" + a + "," + b + "," + blank);
}

// Only the chosen row goes from the database: the B-2 row with the same code stays. Every scan
// line whose code is exactly X-1 goes, whatever its batch, while x-1 stays. A barcode deletion
// answer has no "related" part.
TEST_F(RowDelete, ABarcodeRowTakesEveryRecordRowOfItsCode) {
  connect();
  const std::string id = add_barcode("B-1", "X-1");
  add_barcode("B-2", "X-1");
  const fs::path scans = barcode_file("2026-12", "Record_2026_12_05.csv");
  test::write_file(scans, std::string(kBarcodeHeader) +
                              "B-1,X-1,1,t,OK,db-on\n"
                              "B-2,X-1,2,t,OK,db-on\n"
                              "B-2,x-1,2,t,OK,db-on\n");
  const fs::path day = operation_file("2026-12", "Record_2026_12_05.csv");
  test::write_file(day, "Part Name,Batch Number,2D Barcode\nP1,B-1,X-1\n");

  EXPECT_EQ(remove("barcode", {id}), "Deleted 1 row(s). Removed 2 CSV row(s).");
  EXPECT_EQ(column_of("tb_barcode", "Batch no."), "B-2;");
  EXPECT_EQ(test::read_file(scans), std::string(kBarcodeHeader) + "B-2,x-1,2,t,OK,db-on\n");
  // Operation record files are not looked at for barcode rows.
  EXPECT_EQ(test::read_file(day), "Part Name,Batch Number,2D Barcode\nP1,B-1,X-1\n");
}

TEST_F(RowDelete, AFailureBetweenTheTwoDeletesDeletesNothing) {
  connect();
  const std::string id = add_operation("B-5");
  add_barcode("B-5", "C-5");
  const fs::path scans = barcode_file("2026-12", "Record_2026_12_05.csv");
  const std::string scans_text = std::string(kBarcodeHeader) + "B-5,C-5,1,t,OK,db-on\n";
  test::write_file(scans, scans_text);

  RowDeleteHooks hooks;
  // The hook makes the run fail just before the main delete. The checks below show that nothing
  // done earlier in the run remains.
  hooks.before_main_delete = [] { return Status(AppError::database("injected failure")); };
  // delete_selected_rows is called directly so that the hooks can be passed, together with the
  // function that removes rows from the record files.
  auto failed = test::run_sync(app_.runtime(),
                               delete_selected_rows(client(), "operation", {id}, kPassword,
                                                    remove_deleted_rows_from_record_files, hooks));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().display(), "Database error: injected failure");
  EXPECT_EQ(column_of("tb_operation_data", "Batch Number"), "B-5;");
  // The related barcode row is still there, so the earlier work was rolled back. The scan file is
  // untouched and no "Deleted" line was logged.
  EXPECT_EQ(column_of("tb_barcode", "2D Barcode"), "C-5;");
  EXPECT_EQ(test::read_file(scans), scans_text);
  EXPECT_EQ(place_.log().find("Deleted "), std::string::npos);

  // The same connection goes on working, outside any transaction.
  EXPECT_EQ(remove("operation", {id}),
            "Deleted 1 row(s). Also deleted 1 related barcode row(s). Removed 1 CSV row(s).");
  EXPECT_EQ(column_of("tb_operation_data", "Batch Number"), "");
  EXPECT_EQ(column_of("tb_barcode", "2D Barcode"), "");
}

// Watches a folder for the deletion of files (not for renames onto them).
class DeleteWatch {
 public:
  // The descriptor is non-blocking, so deleted() can drain pending events without waiting. placed_
  // is false if either inotify call fails.
  explicit DeleteWatch(const fs::path& folder) : fd_(inotify_init1(IN_NONBLOCK)) {
    placed_ = fd_ >= 0 && inotify_add_watch(fd_, folder.c_str(), IN_DELETE) >= 0;
  }
  ~DeleteWatch() {
    // Closing the descriptor also removes its watch.
    if (fd_ >= 0) close(fd_);
  }
  // Without a watch, deleted() would see nothing whatever happened.
  bool placed() const { return placed_; }
  // Returns the names from all events queued so far. Each event is a fixed header followed by len
  // bytes of padded name. Events with len 0 carry no name and are skipped. read returns -1 once
  // the queue is empty, which ends the loop.
  std::vector<std::string> deleted() {
    std::vector<std::string> names;
    // The buffer is aligned for inotify_event so that the casts below read aligned headers.
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      for (char* p = buffer; p < buffer + n;) {
        auto* event = reinterpret_cast<inotify_event*>(p);
        if (event->len) names.emplace_back(event->name);
        p += sizeof(inotify_event) + event->len;
      }
    }
    return names;
  }

 private:
  int fd_;
  bool placed_ = false;
};

// A folder that even root cannot write, inside this test process's own mount namespace.
class ReadOnlyFolder {
 public:
  // A read-only flag on the first bind mount has no effect, so the bind is made first and then
  // remounted read-only. Both steps need mount privilege; mounted() reports whether both worked.
  explicit ReadOnlyFolder(fs::path folder) : folder_(std::move(folder)) {
    mounted_ =
        mount(folder_.c_str(), folder_.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
        mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
  }
  // MNT_DETACH unmounts lazily, so the unmount does not fail while the folder is still in use.
  ~ReadOnlyFolder() { umount2(folder_.c_str(), MNT_DETACH); }
  bool mounted() const { return mounted_; }

 private:
  fs::path folder_;
  bool mounted_ = false;
};

TEST_F(RowDelete, RecordFilesAreReplacedInOneStepAndFailuresOnlyWarn) {
  connect();
  const std::string id = add_operation("B-7");
  const std::string row = "P1,B-7\n";
  const fs::path day = operation_file("2026-12", "Record_2026_12_05.csv");
  test::write_file(day, "Part Name,Batch Number\n" + row + "P2,B-8\n");
  const fs::path locked = operation_file("2026-10", "Record_2026_10_01.csv");
  test::write_file(locked, "Part Name,Batch Number\n" + row);
  const fs::path broken = operation_file("2026-11", "Record_2026_11_01.csv");
  // The 0xFF byte makes the file invalid UTF-8, so the file is reported and left whole, even its
  // matching P1 row.
  const std::string broken_text = "Part Name,Batch Number\n" + row + "P\xff,B-9\n";
  test::write_file(broken, broken_text);

  ReadOnlyFolder read_only(locked.parent_path());
  ASSERT_TRUE(read_only.mounted());
  DeleteWatch watch(day.parent_path());
  ASSERT_TRUE(watch.placed());

  // The database delete and the day-file rewrite succeed. Each failing file adds a warning, and
  // the warnings are joined by " | " after "CSV warning: ".
  const std::string answer = remove("operation", {id});
  const std::string head = "Deleted 1 row(s). Removed 1 CSV row(s). CSV warning: ";
  ASSERT_EQ(answer.rfind(head, 0), 0u) << answer;
  const std::string warnings = answer.substr(head.size());
  const std::string locked_warning = locked.string() + ": Cannot rewrite CSV: ";
  const std::string broken_warning = broken.string() + ": CSV error: invalid utf-8";
  // Files are visited month by month: 2026-10, 2026-11, then 2026-12.
  EXPECT_EQ(warnings.rfind(locked_warning, 0), 0u) << warnings;
  EXPECT_NE(warnings.find(" | " + broken_warning), std::string::npos) << warnings;

  EXPECT_EQ(test::read_file(day), "Part Name,Batch Number\nP2,B-8\n");
  EXPECT_EQ(test::read_file(locked), "Part Name,Batch Number\n" + row);
  EXPECT_EQ(test::read_file(broken), broken_text);
  EXPECT_EQ(column_of("tb_operation_data", "ID"), "");
  // The rewritten file was replaced by a rename, never deleted first.
  EXPECT_EQ(watch.deleted(), std::vector<std::string>{});
}

TEST_F(RowDelete, ADayFileOfTheSharedFolderIsRewrittenUnderItsLockFile) {
  connect();
  const fs::path share = place_.path() / "share";
  fs::create_directories(share);
  // Switching to shared_folder mode makes the deletion also visit the record files under the
  // shared path.
  test::write_file(place_.config("records_path.json"),
                   "{\"shared_path\":\"" + share.string() + "\",\"mode\":\"shared_folder\"}");
  const std::string id = add_operation("B-7");
  const fs::path shared_day = share / "BRYL_Records" / "2026-12" / "Record_2026_12_05.csv";
  test::write_file(shared_day, "Part Name,Batch Number\nP1,B-7\nP2,B-8\n");
  const fs::path local_day = operation_file("2026-12", "Record_2026_12_06.csv");
  test::write_file(local_day, "Part Name,Batch Number\nP3,B-7\n");
  DeleteWatch shared_watch(shared_day.parent_path());
  DeleteWatch local_watch(local_day.parent_path());
  ASSERT_TRUE(shared_watch.placed() && local_watch.placed());

  // One CSV row comes from each folder: the shared day file and this station's own file.
  EXPECT_EQ(remove("operation", {id}), "Deleted 1 row(s). Removed 2 CSV row(s).");
  EXPECT_EQ(test::read_file(shared_day), "Part Name,Batch Number\nP2,B-8\n");
  // A file left with only its header is kept, not deleted.
  EXPECT_EQ(test::read_file(local_day), "Part Name,Batch Number\n");
  // Other stations write the shared day file too: its lock file names this process as the last
  // holder, and stays for the next one.
  const std::string holder = test::read_file(share_lock_path(shared_day));
  // The lock file holds this process's id between blanks.
  EXPECT_NE(holder.find(" " + std::to_string(::getpid()) + " "), std::string::npos) << holder;
  EXPECT_EQ(shared_watch.deleted(), std::vector<std::string>{});
  // This station's own file takes only the lock of this process.
  EXPECT_EQ(local_watch.deleted(), std::vector<std::string>{});
}

}  // namespace
}  // namespace bryl
