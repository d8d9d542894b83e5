/*
 * Covers small rules shared by record resynchronisation and row deletion. These are the gate that
 * folds repeated resync requests into one extra run, how each caller words a failed rewrite step,
 * reading a record value by header name, the insert column list, the lower bound of the same-batch
 * search and the UPDATE for revised rows. Each test compares exact outputs for literal inputs.
 */
#include <gtest/gtest.h>

#include "services/records/record_row_removal.h"
#include "services/sync/sync_operations.h"
#include "state/resync_gate.h"

namespace bryl {
namespace {

TEST(ResyncGate, RequestsDuringARunGiveOneMoreRun) {
  ResyncGate gate;
  // request returns true only when idle, which starts a run. Requests made during the run return
  // false but ask for one more run.
  EXPECT_TRUE(gate.request());
  EXPECT_FALSE(gate.request());
  EXPECT_FALSE(gate.request());
  // run_again is true once for any number of earlier requests, and the gate stays busy for that
  // extra run. The next call returns false and leaves the gate idle.
  EXPECT_TRUE(gate.run_again());
  EXPECT_TRUE(gate.busy());
  EXPECT_FALSE(gate.run_again());
  EXPECT_FALSE(gate.busy());
  EXPECT_TRUE(gate.request());
  // abandon ends the current run without a rerun, so the next request starts afresh.
  gate.abandon();
  EXPECT_TRUE(gate.request());
}

// The resynchronisation and the row deletion each read a failed rewrite of a record file in
// their own words, by the step that failed.
TEST(RecordRewriteFailure, EachStepReadsInTheWordsOfItsWriter) {
  struct Case {
    ReplaceStep step;
    const char* synced;
    const char* deleted;
  };
  const Case cases[] = {
      {ReplaceStep::CreateTemp, "Failed to update CSV: Disk gone", "Cannot rewrite CSV: Disk gone"},
      {ReplaceStep::Write, "CSV error: Disk gone", "CSV error: Disk gone"},
      {ReplaceStep::Flush, "IO error: Disk gone", "IO error: Disk gone"},
      {ReplaceStep::Rename, "IO error: Disk gone", "Cannot replace CSV: Disk gone"},
  };
  for (const Case& c : cases) {
    // The same IO error is worded by the failed step alone. Rename, for example, reads as a plain
    // IO error for resync but as "Cannot replace CSV" for deletion.
    const ReplaceFailure failure{c.step, AppError::io("Disk gone")};
    EXPECT_EQ(synced_rewrite_failure(failure).display(), c.synced) << c.synced;
    EXPECT_EQ(deleted_rows_rewrite_failure(failure).display(), c.deleted) << c.deleted;
  }
}

TEST(RecordValueByHeader, FirstColumnOfTheNameUnwrapped) {
  const record_csv::Row header = {"Flag", "Batch Number", "Batch Number", " Note"};
  const record_csv::Row row = {"db-off", "=\"007\"", "B2", "n"};
  // The first of the two "Batch Number" columns wins and its =" wrapping is removed. Header
  // matching is exact, so " Note" with its leading space and a lowercase name both miss and give
  // empty text.
  EXPECT_EQ(record_value_by_header(header, row, "Batch Number"), "007");
  EXPECT_EQ(record_value_by_header(header, row, "Note"), "");
  EXPECT_EQ(record_value_by_header(header, row, "batch number"), "");
  EXPECT_EQ(record_value_by_header(header, row, "Flag"), "db-off");
}

TEST(InsertColumnList, RecordColumnsInHeaderOrderBracketed) {
  const record_csv::Row header = {"Flag",       "ID",           "Prepare 2D Date",  "Note",
                                  "Created_At", "Batch Number", "Plotting M/C no.", "part name"};
  // Only the header's record columns are kept, in header order and bracketed. Flag, ID, Note,
  // Created_At and the lowercase "part name" are left out.
  EXPECT_EQ(
      insert_column_list(header),
      (std::vector<std::string>{"[Prepare 2D Date]", "[Batch Number]", "[Plotting M/C no.]"}));
}

TEST(SameBatchPreparedBound, OneDayBeforeTheCreationTime) {
  // The bound is one day earlier across a month end, a leap day and a year end. Empty, impossible
  // or date-only text, or trailing text, gives no bound.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"2026-12-15 08:30:05", "2026-12-14 08:30:05"},
      {"2026-03-01 00:00:00", "2026-02-28 00:00:00"},
      {"2024-03-01 23:59:59", "2024-02-29 23:59:59"},
      {"2027-01-01 12:00:00", "2026-12-31 12:00:00"},
      {"", std::nullopt},
      {"2026-02-30 08:00:00", std::nullopt},
      {"2026-12-15 25:00:00", std::nullopt},
      {"2026-12-15", std::nullopt},
      {"2026-12-15 08:30:05 x", std::nullopt},
  };
  for (const auto& [created, bound] : cases) {
    EXPECT_EQ(same_batch_prepared_bound(created), bound) << created;
  }
}

TEST(RevisedRowUpdate, TheHeadersRevisableColumnsThenTheId) {
  const record_csv::Row header = {"Batch Number",    "Part Name",     "2D Barcode Quantity",
                                  "Prepare 2D Date", "Prepare 2D By", "Oven Time Out Record",
                                  "Part Name",       "Created_At",    "Flag"};
  // Only Part Name and Prepare 2D By are revisable here. Part Name is set once though it appears
  // twice, and the ID becomes the last parameter. The next check shows a header with no revisable
  // column gives no statement.
  EXPECT_EQ(revised_row_update_sql(header),
            "UPDATE [BRYL].[dbo].[tb_operation_data] SET [Part Name] = @P1, [Prepare 2D By] = @P2 "
            "WHERE [ID] = @P3");
  EXPECT_EQ(revised_row_update_sql({"Batch Number", "Flag"}), std::nullopt);
}

}  // namespace
}  // namespace bryl
