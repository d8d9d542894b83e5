#include <gtest/gtest.h>

#include "services/sync/sync_operations.h"
#include "state/resync_gate.h"

namespace bryl {
namespace {

TEST(ResyncGate, RequestsDuringARunGiveOneMoreRun) {
  ResyncGate gate;
  EXPECT_TRUE(gate.request());
  EXPECT_FALSE(gate.request());
  EXPECT_FALSE(gate.request());
  EXPECT_TRUE(gate.run_again());
  EXPECT_TRUE(gate.busy());
  EXPECT_FALSE(gate.run_again());
  EXPECT_FALSE(gate.busy());
  EXPECT_TRUE(gate.request());
  gate.abandon();
  EXPECT_TRUE(gate.request());
}

TEST(RecordValueByHeader, FirstColumnOfTheNameUnwrapped) {
  const record_csv::Row header = {"Flag", "Batch Number", "Batch Number", " Note"};
  const record_csv::Row row = {"db-off", "=\"007\"", "B2", "n"};
  EXPECT_EQ(record_value_by_header(header, row, "Batch Number"), "007");
  EXPECT_EQ(record_value_by_header(header, row, "Note"), "");
  EXPECT_EQ(record_value_by_header(header, row, "batch number"), "");
  EXPECT_EQ(record_value_by_header(header, row, "Flag"), "db-off");
}

TEST(InsertColumnList, RecordColumnsInHeaderOrderBracketed) {
  const record_csv::Row header = {"Flag",       "ID",           "Prepare 2D Date",  "Note",
                                  "Created_At", "Batch Number", "Plotting M/C no.", "part name"};
  EXPECT_EQ(
      insert_column_list(header),
      (std::vector<std::string>{"[Prepare 2D Date]", "[Batch Number]", "[Plotting M/C no.]"}));
}

}  // namespace
}  // namespace bryl
