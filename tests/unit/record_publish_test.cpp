/*
 * Tests publishing a station's local operation and barcode record files into a shared folder named
 * in Configuration/records_path.json. Operation files merge by Batch Number, barcode files append
 * only rows whose key is not yet shared, and a local file is deleted once all its rows have
 * arrived. Writers take turns on each shared day file within one process and across processes, and
 * a lock file naming another holder is taken over. Station builds one station's folders and
 * configuration, and the fixture runs as PC LINE-2 with its program at station/bryl.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <thread>

#include "services/records/internal/record_writes_unlocked.h"
#include "services/records/record_files.h"
#include "services/records/share_file_lock.h"
#include "services/share/record_publish.h"
#include "support/test_support.h"

namespace bryl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using record_csv::Row;
using test::ScopedEnv;

const std::string kOperationHeader =
    "Batch Number,Created_At,Part Name,Oven Time Out Record,Flag\n";
const std::string kBarcodeHeader = "Batch no.,2D Barcode,Matrix ID,Scan Time,Result,Flag\n";

// The station gave its locks back: the next one takes them at once.
void expect_lock_free(const fs::path& day) {
  auto next = lock_shared_file(day, {.poll = 5ms, .give_up_after = 100ms});
  EXPECT_TRUE(next.ok()) << next.error().display();
}

std::vector<Row> rows_of(const fs::path& path) {
  auto table = read_record_file(path, {.trim = true});
  EXPECT_TRUE(table.ok()) << path << ": " << table.error().display();
  return table.ok() ? table->rows : std::vector<Row>{};
}

// One station: its program folder, its records next to the program and the shared folder.
struct Station {
  fs::path folder;
  fs::path share;

  // Writes an empty program file and the configuration naming the share and the mode.
  // "beside_program" keeps records local.
  void use_share(const std::string& mode = "shared_folder") const {
    test::write_file(folder / "bryl", "");
    test::write_file(folder / "Configuration" / "records_path.json",
                     "{\"shared_path\":\"" + share.string() + "\",\"mode\":\"" + mode + "\"}");
    fs::create_directories(share);
  }
  fs::path local_operations(const std::string& name) const {
    return folder / "BRYL_Records" / "2025-03" / name;
  }
  fs::path local_barcodes(const std::string& name) const {
    return folder / "BRYL_Barcode_Records" / "2025-03" / name;
  }
  fs::path shared_operations(const std::string& name = "Record_2025_03_07.csv") const {
    return share / "BRYL_Records" / "2025-03" / name;
  }
  fs::path shared_barcodes(const std::string& name = "Record_2025_03_07.csv") const {
    return share / "BRYL_Barcode_Records" / "2025-03" / name;
  }
  // Reads the station's error log, or returns "" when none was written.
  std::string log() const {
    return fs::exists(folder / "log_error.txt") ? test::read_file(folder / "log_error.txt") : "";
  }
};

class RecordPublish : public ::testing::Test {
 protected:
  test::TempDir dir_;
  Station station_{dir_ / "station", dir_ / "share"};
  ScopedEnv appimage_{"APPIMAGE", (dir_ / "station" / "bryl").string()};
  ScopedEnv local_app_{"LOCALAPPDATA", (dir_ / "local").string()};
  ScopedEnv pc_{"COMPUTERNAME", "LINE-2"};
  void SetUp() override { station_.use_share(); }
};

// Batch no., 2D Barcode and Scan Time are found by name in any order and unwrapped. A missing
// column, or a row too short to reach it, gives an empty field.
TEST(BarcodeRowKey, TakesTheThreeColumnsByName) {
  const Row header = {"Scan Time", "Result", "2D Barcode", "Batch no."};
  EXPECT_EQ(barcode_row_key(header, {"=\"10:00\"", "OK", "C1", "=\"B1\""}),
            (BarcodeRowKey{"B1", "C1", "10:00"}));
  EXPECT_EQ(barcode_row_key({"Batch no.", "2D Barcode"}, {"B1", "C1"}),
            (BarcodeRowKey{"B1", "C1", ""}));
  EXPECT_EQ(barcode_row_key({"Batch no.", "2D Barcode", "Scan Time"}, {"B1"}),
            (BarcodeRowKey{"B1", "", ""}));
}

// With records kept beside the program, publishing succeeds, moves nothing and leaves the share
// empty.
TEST_F(RecordPublish, LocalBaseLeavesEverythingAlone) {
  station_.use_share("beside_program");
  const fs::path local = station_.local_operations("Record_2025_03_07__LINE-2.csv");
  test::write_file(local, kOperationHeader + "B1,c,P,,db-on\n");
  test::write_file(station_.local_barcodes("Record_2025_03_07.csv"),
                   kBarcodeHeader + "B1,C1,1,t,OK,db-on\n");
  ASSERT_TRUE(publish_local_records().ok());
  EXPECT_TRUE(fs::exists(local));
  EXPECT_TRUE(fs::exists(station_.local_barcodes("Record_2025_03_07.csv")));
  EXPECT_EQ(std::distance(fs::directory_iterator(station_.share), {}), 0);
}

// A file whose name contains "__" and this PC's name counts as the PC's own, so a LINE-20 file
// matches PC LINE-2 but not the reverse. Such files merge every shared column (Part Name becomes
// ="Q"), and any other file merges only later-operation columns. In every case Created_At stays
// c1, B2 is appended and the local file goes.
TEST_F(RecordPublish, PerPcFilesBringAllColumnsOtherFilesOnlyLaterSteps) {
  struct Case {
    const char* pc;
    const char* file;
    Row shared_row;  // B1 in the shared file afterwards
  };
  const Case cases[] = {
      {"LINE-2",
       "Record_2025_03_07__LINE-2.csv",
       {"B1", "c1", "=\"Q\"", "=\"10:00\"", "=\"db-on\""}},
      // The name only has to contain "__" and this PC's name.
      {"LINE-2",
       "Record_2025_03_07__LINE-20.csv",
       {"B1", "c1", "=\"Q\"", "=\"10:00\"", "=\"db-on\""}},
      {"LINE-20", "Record_2025_03_07__LINE-2.csv", {"B1", "c1", "P", "=\"10:00\"", "=\"db-on\""}},
      {"LINE-2", "Record_2025_03_07.csv", {"B1", "c1", "P", "=\"10:00\"", "=\"db-on\""}},
      {"LINE-2", "Record_2025_03_07__LINE-3.csv", {"B1", "c1", "P", "=\"10:00\"", "=\"db-on\""}},
  };
  for (const auto& c : cases) {
    // Overrides the fixture's COMPUTERNAME for this case only.
    ScopedEnv pc("COMPUTERNAME", c.pc);
    test::write_file(station_.shared_operations(), kOperationHeader + "B1,c1,P,,db-off\n");
    const fs::path local = station_.local_operations(c.file);
    test::write_file(local, kOperationHeader + "B1,c9,Q,10:00,db-on\nB2,c2,R,,db-off\n");
    ASSERT_TRUE(publish_local_records().ok()) << c.file;
    EXPECT_EQ(rows_of(station_.shared_operations()),
              (std::vector<Row>{c.shared_row, {"B2", "c2", "R", "", "db-off"}}))
        << c.pc << " " << c.file;
    EXPECT_FALSE(fs::exists(local)) << c.file;
  }
}

// With no shared day file, the operation file is copied byte for byte under the plain name, and
// the barcode rows arrive with the totals row. Both local files are deleted, and no lock stays
// held.
TEST_F(RecordPublish, CreatesTheSharedDayFileUnderThePlainName) {
  const std::string text = kOperationHeader + "B1,c1,P,,db-off\n";
  test::write_file(station_.local_operations("Record_2025_03_07__LINE-2.csv"), text);
  test::write_file(station_.local_barcodes("Record_2025_03_07__LINE-2.csv"),
                   kBarcodeHeader + "B1,C1,-,t1,OK,db-off\n,,,,Total 1,db-off\n");
  ASSERT_TRUE(publish_local_records().ok());
  EXPECT_EQ(test::read_file(station_.shared_operations()), text);
  EXPECT_EQ(rows_of(station_.shared_barcodes()),
            (std::vector<Row>{{"B1", "C1", "-", "t1", "OK", "db-off"},
                              {"", "", "", "", "Total 1", "db-off"}}));
  EXPECT_EQ(std::distance(fs::recursive_directory_iterator(station_.folder / "BRYL_Records"), {}),
            1)
      << "only the month folder";
  EXPECT_FALSE(fs::exists(station_.local_barcodes("Record_2025_03_07__LINE-2.csv")));
  expect_lock_free(station_.shared_operations());
}

// Barcode rows are compared by batch, 2D barcode and scan time. The NG row has the same key as the
// shared B1/C1/t1 row and is skipped, the repeated C2 row arrives once, and the totals row is not
// appended. Columns are rearranged into the shared header's order.
TEST_F(RecordPublish, BarcodeRowsAppendedOnceInTheSharedOrder) {
  test::write_file(station_.shared_barcodes(), kBarcodeHeader + "B1,C1,7,t1,OK,db-on\n");
  const fs::path local = station_.local_barcodes("Record_2025_03_07__LINE-2.csv");
  // Another column order; the first row is the shared one with other Matrix ID, Result and Flag.
  test::write_file(local,
                   "Flag,Result,Scan Time,Matrix ID,2D Barcode,Batch no.\n"
                   "db-off,NG,t1,-,C1,\"=\"\"B1\"\"\"\n"
                   "db-off,OK,t2,-,C2,B1\n"
                   "db-off,OK,t2,-,C2,B1\n"
                   "db-off,OK,t3,-,C3,B1\n"
                   "db-off,Total 3,,,,\n");
  ASSERT_TRUE(publish_local_records().ok());
  EXPECT_EQ(rows_of(station_.shared_barcodes()),
            (std::vector<Row>{{"B1", "C1", "7", "t1", "OK", "db-on"},
                              {"B1", "C2", "-", "t2", "OK", "db-off"},
                              {"B1", "C3", "-", "t3", "OK", "db-off"}}));
  EXPECT_FALSE(fs::exists(local));

  // Published again (a deletion that failed): nothing more arrives.
  test::write_file(local, kBarcodeHeader + "B1,C2,-,t2,OK,db-off\n");
  const std::string before = test::read_file(station_.shared_barcodes());
  ASSERT_TRUE(publish_local_records().ok());
  EXPECT_EQ(test::read_file(station_.shared_barcodes()), before);
  EXPECT_FALSE(fs::exists(local));
}

// A shared operation file without Batch Number stops the whole publish with that error. Day 8 and
// the barcode file are not published, and every local file stays.
TEST_F(RecordPublish, SharedFileWithoutBatchNumberStopsAndKeepsTheFiles) {
  test::write_file(station_.shared_operations(), "Lot,Flag\nB1,db-on\n");
  const fs::path day7 = station_.local_operations("Record_2025_03_07.csv");
  const fs::path day8 = station_.local_operations("Record_2025_03_08.csv");
  const fs::path barcodes = station_.local_barcodes("Record_2025_03_07.csv");
  test::write_file(day7, kOperationHeader + "B1,c1,P,10:00,db-on\n");
  test::write_file(day8, kOperationHeader + "B2,c1,P,10:00,db-on\n");
  test::write_file(barcodes, kBarcodeHeader + "B1,C1,-,t1,OK,db-off\n");
  auto published = publish_local_records();
  ASSERT_FALSE(published.ok());
  EXPECT_EQ(published.error().display(), "Column 'Batch Number' not found");
  EXPECT_TRUE(fs::exists(day7));
  EXPECT_TRUE(fs::exists(day8));
  EXPECT_TRUE(fs::exists(barcodes));
  EXPECT_FALSE(fs::exists(station_.shared_operations("Record_2025_03_08.csv")));
  EXPECT_FALSE(fs::exists(station_.shared_barcodes()));
  EXPECT_EQ(test::read_file(station_.shared_operations()), "Lot,Flag\nB1,db-on\n");
}

// The shared file has no Scan Time, so the appended row's key lacks t1 and the later check cannot
// find it. The local file is therefore kept, and the log states how many rows are missing. A local
// operation file without Batch Number is kept and logged but, unlike a shared one, is not an
// error.
TEST_F(RecordPublish, KeepsAFileWhoseRowsDidNotAllArrive) {
  // The shared barcode file has no "Scan Time": appended rows lose it, so their keys differ.
  test::write_file(station_.shared_barcodes(),
                   "Batch no.,2D Barcode,Result,Flag\nB0,C0,OK,db-on\n");
  const fs::path barcodes = station_.local_barcodes("Record_2025_03_07.csv");
  test::write_file(barcodes, kBarcodeHeader + "B1,C1,-,t1,OK,db-off\n");
  // Rows of an operation file without "Batch Number" are never merged.
  test::write_file(station_.shared_operations(), kOperationHeader + "B0,c,P,,db-on\n");
  const fs::path operations = station_.local_operations("Record_2025_03_07.csv");
  test::write_file(operations, "Lot,Flag\nB1,db-off\n");

  ASSERT_TRUE(publish_local_records().ok());
  EXPECT_TRUE(fs::exists(barcodes));
  EXPECT_TRUE(fs::exists(operations));
  EXPECT_EQ(rows_of(station_.shared_barcodes()).size(), 2u);
  const std::string log = station_.log();
  EXPECT_NE(log.find("Records share publish kept " + barcodes.string() +
                     ": 1 of its rows are not in " + station_.shared_barcodes().string()),
            std::string::npos)
      << log;
  // Kept files are tried again without piling up rows.
  ASSERT_TRUE(publish_local_records().ok());
  // The kept barcode file is tried again, yet the shared file stays at two rows.
  EXPECT_EQ(rows_of(station_.shared_barcodes()).size(), 2u);
  EXPECT_TRUE(fs::exists(barcodes));
  EXPECT_NE(log.find("Records share publish kept " + operations.string() +
                     ": it has no 'Batch Number' column"),
            std::string::npos)
      << log;
}

// A thread appends 200 rows through append_record_rows while 20 publishes each add 100 rows. A
// total of 20 × (10 + 100) = 2200 rows means neither side overwrote the other's rows.
TEST_F(RecordPublish, TakesTurnsWithWritersOfThisProcess) {
  constexpr int kRounds = 20;
  constexpr int kRowsPerRound = 100;
  test::write_file(station_.shared_barcodes(), kBarcodeHeader);
  const Row header = {"Batch no.", "2D Barcode", "Matrix ID", "Scan Time", "Result", "Flag"};
  std::thread scans([&] {
    for (int i = 0; i < kRounds * 10; ++i) {
      EXPECT_TRUE(append_record_rows(station_.shared_barcodes(), header,
                                     {{"S", "C" + std::to_string(i), "1", "t", "OK", "db-on"}})
                      .ok());
    }
  });
  for (int round = 0; round < kRounds; ++round) {
    std::string rows = kBarcodeHeader;
    for (int i = 0; i < kRowsPerRound; ++i) {
      rows += "L" + std::to_string(round) + ",C" + std::to_string(i) + ",-,t,OK,db-off\n";
    }
    test::write_file(station_.local_barcodes("Record_2025_03_07__LINE-2.csv"), rows);
    EXPECT_TRUE(publish_local_records().ok());
  }
  scans.join();
  EXPECT_EQ(rows_of(station_.shared_barcodes()).size(), kRounds * (10u + kRowsPerRound));
}

// Two forked processes, each with its own station folder and PC name, publish 1500 batches for the
// same day into one share. Finding 3000 distinct batches and 3000 barcode rows afterwards shows
// that the processes took turns.
TEST_F(RecordPublish, TwoStationsPublishingOneDayKeepBothRows) {
  constexpr int kBatches = 1500;
  const Station stations[] = {{dir_ / "line-a", station_.share}, {dir_ / "line-b", station_.share}};
  const char* const names[] = {"LINE-A", "LINE-B"};
  for (int s = 0; s < 2; ++s) {
    stations[s].use_share();
    std::string operations = kOperationHeader;
    std::string barcodes = kBarcodeHeader;
    for (int i = 0; i < kBatches; ++i) {
      const std::string batch = std::string(names[s]) + "-" + std::to_string(i);
      operations += batch + ",c,P,,db-off\n";
      barcodes += batch + ",C" + std::to_string(i) + ",-,t,OK,db-off\n";
    }
    const std::string file = "Record_2025_03_07__" + std::string(names[s]) + ".csv";
    test::write_file(stations[s].local_operations(file), operations);
    test::write_file(stations[s].local_barcodes(file), barcodes);
  }

  // Each child blocks reading the pipe until the parent closes both ends. The read then returns 0,
  // so both children start together, and any other result exits with 3.
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  pid_t children[2];
  for (int s = 0; s < 2; ++s) {
    children[s] = ::fork();
    ASSERT_GE(children[s], 0);
    if (children[s] == 0) {
      ::close(start[1]);
      ::setenv("APPIMAGE", (stations[s].folder / "bryl").c_str(), 1);
      ::setenv("COMPUTERNAME", names[s], 1);
      char go;
      if (::read(start[0], &go, 1) != 0) std::_Exit(3);
      // _Exit ends the child without running exit handlers, and the exit code carries the result
      // to the parent's waitpid.
      std::_Exit(publish_local_records({.poll = 5ms}).ok() ? 0 : 1);
    }
  }
  ::close(start[0]);
  ::close(start[1]);  // both children start at once
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }

  // Batches are collected in a set, so a duplicated row cannot make up for a lost one.
  std::set<std::string> batches;
  for (const auto& row : rows_of(station_.shared_operations())) batches.insert(row[0]);
  EXPECT_EQ(batches.size(), 2u * kBatches);
  EXPECT_EQ(rows_of(station_.shared_barcodes()).size(), 2u * kBatches);
  for (int s = 0; s < 2; ++s) {
    const std::string file = "Record_2025_03_07__" + std::string(names[s]) + ".csv";
    EXPECT_FALSE(fs::exists(stations[s].local_operations(file)));
    EXPECT_FALSE(fs::exists(stations[s].local_barcodes(file)));
  }
  expect_lock_free(station_.shared_operations());
  expect_lock_free(station_.shared_barcodes());
}

// A lock taken through lock_shared_file in this process counts as held by a live station.
// Publishing gives up after 100 ms with an error naming the holder, which is the lock file's text
// without its trailing newline, and moves nothing.
TEST_F(RecordPublish, ALiveStationsLockEndsPublishingALeftBehindOneIsTaken) {
  const fs::path local = station_.local_operations("Record_2025_03_07.csv");
  test::write_file(local, kOperationHeader + "B1,c1,P,,db-off\n");
  const fs::path lock = share_lock_path(station_.shared_operations());
  fs::create_directories(lock.parent_path());
  {
    // Held by a live station: publishing gives up and everything waits for the next run.
    auto other = lock_shared_file(station_.shared_operations());
    ASSERT_TRUE(other.ok());
    const std::string holder = test::read_file(lock);
    auto published = publish_local_records({.poll = 5ms, .give_up_after = 100ms});
    ASSERT_FALSE(published.ok());
    EXPECT_EQ(published.error().display(),
              "Shared record file " + station_.shared_operations().string() +
                  " is still locked by " + holder.substr(0, holder.size() - 1));
    EXPECT_TRUE(fs::exists(local));
    EXPECT_FALSE(fs::exists(station_.shared_operations()));
  }

  // Left by a station that died holding it, or by an older version of the program.
  test::write_file(lock, "LINE-9 4242 2025-03-07 10:00:00\n");
  // The lock file naming LINE-9 and process 4242 is taken over, and the single row arrives.
  ASSERT_TRUE(publish_local_records({.poll = 5ms, .give_up_after = 100ms}).ok());
  EXPECT_FALSE(fs::exists(local));
  EXPECT_EQ(rows_of(station_.shared_operations()).size(), 1u);
  EXPECT_EQ(std::distance(fs::directory_iterator(lock.parent_path()), {}), 2)
      << "the day file and its lock file, nothing else";
}

}  // namespace
}  // namespace bryl
